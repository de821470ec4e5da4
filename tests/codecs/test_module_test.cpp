// The test codec module: its documented output function, its counters and
// its refusal, which the decoding and job tests rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "codecs/test_module.h"
#include "tests/codecs/module_handle.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

TestModuleCounts CountsOf(const ModuleHandle& m) {
  auto get = reinterpret_cast<TestModuleGetCountsFn>(m.Symbol("TestModuleGetCounts"));
  TestModuleCounts counts{};
  // Counts start zeroed, so a module without the TestModuleGetCounts symbol yields all zeros here
  // instead of a crash.
  if (get != nullptr) get(&counts);
  return counts;
}

std::vector<uint8_t> DecodeFrame(const ModuleHandle& m, const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> out(RA_CODEC_MAX_OUTPUT(frame.size()));
  // The marker is larger than any buffer used here. If Decode returns without setting the count,
  // the check below finds it above out.size() and the result is an empty vector.
  uint32_t count = 0xDEADBEEF;
  m.decode(frame.data(), static_cast<uint32_t>(frame.size()), out.data(), &count, 0xFFFFFFFFu);
  out.resize(count <= out.size() ? count : 0);
  return out;
}

struct FormatCase {
  uint16_t bits;
  uint16_t channels;
  std::vector<uint8_t> expected;  // for the frame {0x10, 0x80, 0xFF}
};

TEST(TestModule, OutputIsTheDocumentedFunctionOfTheFrame) {
  // With 16 bits, input byte b at index j becomes low byte b and high byte j, and the second
  // channel repeats b with the top bit of the high byte set: 0x80 at index 1 gives 80 01, then 80
  // 81. With 8 bits the first channel is b itself and the second is 0xFF - b, so 0x10 is followed
  // by 0xEF.
  const std::vector<FormatCase> cases = {
      {16, 1, {0x10, 0x00, 0x80, 0x01, 0xFF, 0x02}},
      {16, 2, {0x10, 0x00, 0x10, 0x80, 0x80, 0x01, 0x80, 0x81, 0xFF, 0x02, 0xFF, 0x82}},
      {8, 1, {0x10, 0x80, 0xFF}},
      {8, 2, {0x10, 0xEF, 0x80, 0x7F, 0xFF, 0x00}},
  };
  ModuleHandle m("test");
  ASSERT_NE(m.library, nullptr);
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
    CodecFormat format{8000, c.bits, c.channels};
    ASSERT_EQ(m.initDecoder(&format), 0u);
    EXPECT_EQ(DecodeFrame(m, {0x10, 0x80, 0xFF}), c.expected);
    m.freeDecoder();
  }
}

TEST(TestModule, HighByteCarriesTheIndexModulo128) {
  ModuleHandle m("test");
  CodecFormat format{8000, 16, 1};
  ASSERT_EQ(m.initDecoder(&format), 0u);
  std::vector<uint8_t> frame(228);
  // The product is cut to a byte. As 7 is odd, values repeat only after 256 steps, so all 228
  // bytes differ and a swapped or skipped byte shows.
  for (size_t j = 0; j < frame.size(); ++j) frame[j] = static_cast<uint8_t>(j * 7);
  const std::vector<uint8_t> out = DecodeFrame(m, frame);
  ASSERT_EQ(out.size(), 456u);
  for (size_t j = 0; j < frame.size(); ++j) {
    EXPECT_EQ(out[2 * j], frame[j]);
    // Index 127 gives 0x7F and index 128 starts again at 0, which leaves the top bit free to mark
    // the second channel.
    EXPECT_EQ(out[2 * j + 1], j % 128);
  }
  m.freeDecoder();
}

TEST(TestModule, CountsEveryCallAndKeepsTheLastArguments) {
  ModuleHandle m("test");
  ASSERT_NE(m.setFlavor, nullptr);
  CodecFormat format{11025, 16, 2};
  ASSERT_EQ(m.initDecoder(&format), 0u);
  m.setFlavor(3);
  DecodeFrame(m, std::vector<uint8_t>(20));
  DecodeFrame(m, std::vector<uint8_t>(20));
  m.freeDecoder();
  // A decode after FreeDecoder gives no output but is still counted, once in decode (the third
  // call) and once in decodeWhileFree.
  const std::vector<uint8_t> afterFree = DecodeFrame(m, std::vector<uint8_t>(20));
  EXPECT_TRUE(afterFree.empty());

  const TestModuleCounts counts = CountsOf(m);
  EXPECT_EQ(counts.initDecoder, 1u);
  EXPECT_EQ(counts.setFlavor, 1u);
  EXPECT_EQ(counts.decode, 3u);
  EXPECT_EQ(counts.freeDecoder, 1u);
  EXPECT_EQ(counts.decodeWhileFree, 1u);
  EXPECT_EQ(counts.lastFlavor, 3u);
  EXPECT_EQ(counts.lastInLength, 20u);
  EXPECT_EQ(counts.lastFlags, 0xFFFFFFFFu);
  EXPECT_EQ(counts.lastFormat.sampleRate, 11025u);
  EXPECT_EQ(counts.lastFormat.channels, 2u);

  // The counters belong to the loaded module and not to the handle's decoder, so neither
  // InitDecoder nor FreeDecoder clears them; this call does.
  reinterpret_cast<TestModuleResetFn>(m.Symbol("TestModuleReset"))();
  EXPECT_EQ(CountsOf(m).decode, 0u);
}

TEST(TestModule, RefusesWhenAskedOrForFormatsItCannotDeliver) {
  ModuleHandle m("test");
  auto control = reinterpret_cast<TestModuleControlFn>(m.Symbol("TestModuleControl"));
  ASSERT_NE(control, nullptr);
  CodecFormat good{8000, 16, 1};
  // The refusal stays in force until control(0); the same format is then accepted, which shows
  // that the format was not the cause.
  control(1);
  EXPECT_NE(m.initDecoder(&good), 0u);
  control(0);
  EXPECT_EQ(m.initDecoder(&good), 0u);
  m.freeDecoder();

  // One fault at a time: 12 bits per sample, then no channels, then three channels.
  for (CodecFormat bad : {CodecFormat{8000, 12, 1}, CodecFormat{8000, 16, 0}, CodecFormat{8000, 16, 3}}) {
    EXPECT_NE(m.initDecoder(&bad), 0u);
  }

  // The module is loaded by now, so this passes only if the variable is looked up at InitDecoder
  // and not just at load time.
  setenv("TONVERT_TEST_CODEC_REFUSE", "1", 1);
  EXPECT_NE(m.initDecoder(&good), 0u);
  // The environment is shared by the whole process; left set, it would make later tests'
  // InitDecoder calls fail.
  unsetenv("TONVERT_TEST_CODEC_REFUSE");
}

TEST(TestModule, LogsCallsToTheFileNamedInTheEnvironment) {
  const std::string log = ScratchDir() + "/calls.log";
  setenv("TONVERT_TEST_CODEC_LOG", log.c_str(), 1);
  {
    ModuleHandle m("test");
    CodecFormat format{22050, 8, 2};
    ASSERT_EQ(m.initDecoder(&format), 0u);
    m.setFlavor(2);
    DecodeFrame(m, std::vector<uint8_t>(38));
    m.freeDecoder();
  }
  unsetenv("TONVERT_TEST_CODEC_LOG");
  // InitDecoder logs rate, bits and channels, and Decode logs its input length. The reader harness
  // picks the lengths out of this same text, so a change of wording breaks it too.
  EXPECT_EQ(ReadWholeFile(log), "InitDecoder 22050 8 2\nSetFlavor 2\nDecode 38\nFreeDecoder\n");
}

TEST(TestModule, VariantsLackOneEntryPoint) {
  ModuleHandle nofree("nofree");
  ASSERT_NE(nofree.library, nullptr);
  EXPECT_EQ(nofree.freeDecoder, nullptr);
  EXPECT_NE(nofree.initDecoder, nullptr);
  EXPECT_NE(nofree.decode, nullptr);

  ModuleHandle noflavor("noflavor");
  ASSERT_NE(noflavor.library, nullptr);
  EXPECT_EQ(noflavor.setFlavor, nullptr);
  EXPECT_NE(noflavor.freeDecoder, nullptr);
}

}  // namespace
}  // namespace tonvert::test
