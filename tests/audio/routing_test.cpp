/*
 * Checks how PCM blocks are routed per output mode: passed on as they are, doubled from mono to
 * stereo, or resampled to CD format. Most checks send one block through a ModeStage into a file
 * sink, then compare the file's bytes and the sink's own count with what is expected. The
 * resampling check needs SetUp before its first block and keeps one resampler across two calls,
 * because input gathered by the first counts towards the second. The last test swaps the file for
 * a counting sink to see what ending a stage hands on.
 */
#include "audio/routing.h"

#include <gtest/gtest.h>

#include "audio/resampler.h"
#include "platform/file.h"
#include "tests/support/pcm_file_sink.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

StreamInfo Stream(uint16_t channels, uint16_t bits, uint16_t rate = 8000) {
  StreamInfo info{};
  info.channels = channels;
  info.bitsPerSample = bits;
  info.sampleRate = rate;
  return info;
}

// Shared by all Route calls and living until the program ends, so gathered input outlasts the
// ModeStage that fed it.
Resampler& TheResampler() {
  static Resampler resampler;
  return resampler;
}

// Routes one block into a fresh file; returns what reached the file.
std::string Route(OutputMode mode, const StreamInfo& info, const std::string& block, uint32_t& handedOn) {
  const std::string path = test::ScratchDir() + "/out.pcm";
  platform::File* out = platform::FileCreate(path.c_str());
  test::PcmFileSink file(out);
  // The stage gets one Write and no Finish, so handedOn counts only what the block itself pushed
  // through, not a tail still held by the resampler.
  ModeStage stage(mode, info, &TheResampler(), file);
  EXPECT_EQ(stage.Write(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size())), kNoError);
  handedOn = file.written;
  platform::FileClose(out);
  return test::ReadWholeFile(path);
}

TEST(RouteBlock, PassesBlocksOnUnchangedOrDoublesMonoSamples) {
  const std::string mono16("\x01\x02\x03\x04\x05\x06", 6);  // s1 s2 s3
  const std::string mono8("\x10\x80", 2);
  const std::string stereo16("\x01\x02\x03\x04", 4);
  struct Case {
    OutputMode mode;
    StreamInfo info;
    std::string in;
    std::string out;
  } cases[] = {
      {OutputMode::UseOriginal, Stream(1, 16), mono16, mono16},
      {OutputMode::UseOriginal, Stream(2, 8), mono8, mono8},
      {OutputMode::MakeStereo, Stream(2, 16), stereo16, stereo16},
      {OutputMode::MakeStereo, Stream(1, 16), mono16,
       std::string("\x01\x02\x01\x02\x03\x04\x03\x04\x05\x06\x05\x06", 12)},
      {OutputMode::MakeStereo, Stream(1, 8), mono8, std::string("\x10\x10\x80\x80", 4)},
  };
  for (const Case& c : cases) {
    uint32_t handedOn = 0;
    EXPECT_EQ(Route(c.mode, c.info, c.in, handedOn), c.out);
    EXPECT_EQ(handedOn, c.out.size());
  }
}

TEST(SplitChannel, TakesEverySecondSampleOfItsSide) {
  const std::string stereo8("ABCD", 4);  // L0 R0 L1 R1
  const StreamInfo eight = Stream(2, 8);
  for (int side = 0; side < 2; ++side) {
    // Goes in as the size of the whole block and comes back as the size of one side, 4 to 2 here,
    // so it is set anew for each side.
    uint32_t bytes = 4;
    const std::vector<uint8_t> channel =
        SplitChannel(reinterpret_cast<const uint8_t*>(stereo8.data()), side, eight, bytes);
    EXPECT_EQ(bytes, 2u);
    EXPECT_EQ(std::string(channel.begin(), channel.end()), side == 0 ? "AC" : "BD");
  }
  const std::string stereo16("aAbBcCdD", 8);  // L0 R0 L1 R1, two bytes each
  uint32_t bytes = 8;
  const std::vector<uint8_t> right =
      SplitChannel(reinterpret_cast<const uint8_t*>(stereo16.data()), 1, Stream(2, 16), bytes);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(std::string(right.begin(), right.end()), "bBdD");
}

TEST(RouteBlock, ResampleForCdGathersFirstThenGivesEqualSidesForMono) {
  const StreamInfo info = Stream(1, 16, 44100);
  ASSERT_EQ(TheResampler().SetUp(info), kNoError);
  // Starts at a nonzero value so that the zero expected below must have come from Route.
  uint32_t handedOn = 1;
  // Too little input for a block: nothing reaches the sink yet.
  EXPECT_EQ(Route(OutputMode::ResampleForCD, info, std::string(200, '\x11'), handedOn), "");
  EXPECT_EQ(handedOn, 0u);
  std::string block;
  // Samples that change from one to the next; in a constant block, sides taken from different
  // samples would still compare equal. For i = 100 the bytes are 188 (700 modulo 256) and 12.
  for (int i = 0; i < 4000; ++i) {
    block += static_cast<char>(i * 7);
    block += static_cast<char>(i >> 3);
  }
  const std::string out = Route(OutputMode::ResampleForCD, info, block, handedOn);
  ASSERT_GT(handedOn, 0u);
  ASSERT_EQ(out.size(), handedOn);
  EXPECT_EQ(handedOn % 4, 0u);
  // A frame is 4 bytes: the left sample in bytes 0 and 1, the right in 2 and 3.
  for (size_t frame = 0; frame + 4 <= out.size(); frame += 4) {
    ASSERT_EQ(out.substr(frame, 2), out.substr(frame + 2, 2)) << frame;
  }
  TheResampler().Release();
}

// Only the resampling stage has anything to hand on at the end; each ends the
// next sink after it.
TEST(ModeStage, OnlyResamplingHandsOnAnEndAndEveryModeEndsTheNextSink) {
  struct Ending : PcmSink {
    uint32_t written = 0;
    int finished = 0;
    ErrorCode Write(const uint8_t*, uint32_t count) override {
      written += count;
      return kNoError;
    }
    ErrorCode Finish(StreamEnd) override {
      ++finished;
      return kNoError;
    }
    void Abandon() override {}
  };
  const StreamInfo info = Stream(1, 16, 8000);
  const std::string block(5000 * 2, '\x21');
  for (OutputMode mode : {OutputMode::UseOriginal, OutputMode::MakeStereo, OutputMode::ResampleForCD}) {
    Resampler resampler;
    ASSERT_EQ(resampler.SetUp(info), kNoError);
    Ending next;
    ModeStage stage(mode, info, &resampler, next);
    EXPECT_EQ(stage.Write(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size())),
              kNoError);
    // Taken between Write and Finish, so any growth after it is the tail that Finish handed on.
    const uint32_t beforeEnd = next.written;
    EXPECT_EQ(stage.Finish(StreamEnd::Whole), kNoError);
    EXPECT_EQ(next.finished, 1);
    if (mode == OutputMode::ResampleForCD) {
      EXPECT_GT(next.written, beforeEnd);
      // Finish on the resampling stage also releases the resampler, which is why this test makes
      // no Release call.
      EXPECT_FALSE(resampler.Inspect(0).setUp);
    } else {
      EXPECT_EQ(next.written, beforeEnd);
    }
  }
}

}  // namespace
}  // namespace tonvert
