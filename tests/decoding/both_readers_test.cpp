// What both block readers do alike, one table over the two containers.

#include <gtest/gtest.h>

#include <optional>

#include "core/error_code.h"
#include "tests/decoding/reader_harness.h"
#include "tests/support/fixture_writer.h"

namespace tonvert {
namespace {

using test::Layout;
using test::RaHeader;
using test::RandomBytes;
using test::ReaderOptions;
using test::ReaderRun;
using test::RunReader;

constexpr uint16_t kAudio = 1;

std::string RaWith(RaHeader h, const std::string& audio) {
  // The header announces 100000 bytes whatever the length of the audio, far above the largest .ra
  // group in the table below, 13 × 228 = 2964 bytes, so a refusal cannot come from too little
  // announced audio.
  h.audioBytes = 100000;
  return test::RaFile(h, audio);
}

// This frameSize is the cut handed to FramesToPackets and is separate from h.frameSize: the
// refusal test packs in pieces of 20 while its headers claim sizes between 0 and 2000.
std::string RmWith(const RaHeader& h, const std::string& audio, size_t frameSize) {
  return test::RmFile().Rmf().Prop().AudioMdpr(kAudio, h).Data(test::FramesToPackets(kAudio, audio, frameSize)).str();
}

TEST(BlockReaders, GeometriesTheyCannotReadAreRefusedBeforeDecoding) {
  struct Case {
    const char* container;
    uint16_t factor;
    uint16_t frameSize;
  } cases[] = {
      {"ra", 0, 20}, {"ra", 1, 0}, {"ra", 12, 0}, {"ra", 12, 200}, {"ra", 6, 228}, {"ra", 13, 228},
      {"rm", 0, 20}, {"rm", 6, 0}, {"rm", 12, 0}, {"rm", 6, 15},   {"rm", 12, 11}, {"rm", 12, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.container) + " " + std::to_string(c.factor) + "x" + std::to_string(c.frameSize));
    const RaHeader h = Layout(c.factor, c.frameSize);
    const bool ra = std::string(c.container) == "ra";
    const ReaderRun run = RunReader(ra ? RaWith(h, RandomBytes(5000, 8)) : RmWith(h, RandomBytes(2000, 14), 20));
    // The header has to parse and the codec to bind, or the refusal would not be the reader's own.
    // The empty list of lengths then shows that the codec got no frame at all.
    ASSERT_TRUE(run.parsed);
    EXPECT_TRUE(run.endedEarly);
    EXPECT_EQ(run.endCode, kErrUnsupportedLayout);
    EXPECT_TRUE(run.decodeLengths.empty());
  }
}

TEST(BlockReaders, AReadErrorOfTheSourceReturns102) {
  struct Case {
    const char* container;
    std::string file;
    uint64_t failReadAt;
    std::optional<size_t> decodes;  // exactly this many, when known
    size_t fewerDecodesThan;
  } cases[] = {
      // Longer than the platform's read buffer, which the header already
      // filled: the first read from the system is inside the audio.
      {"ra", test::RaFile(Layout(1, 20), RandomBytes(100000, 9)), 1, std::nullopt, 5000},
      {"rm", RmWith(Layout(1, 20), RandomBytes(100000, 15), 20), 1, std::nullopt, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    ReaderOptions options;
    options.failSourceReadAt = c.failReadAt;
    const ReaderRun run = RunReader(c.file, options);
    EXPECT_TRUE(run.endedEarly);
    EXPECT_EQ(run.endCode, kErrReadFile);
    if (c.decodes) {
      EXPECT_EQ(run.decodeLengths.size(), *c.decodes);
    }
    // 100000 bytes make 5000 frames of 20, so fewer than 5000 calls show that the error cut the
    // run short. The exact count is left open for both containers.
    EXPECT_LT(run.decodeLengths.size(), c.fewerDecodesThan);
  }
}

}  // namespace
}  // namespace tonvert
