// Routing on a thread of its own: the same bytes in the same order as routing
// on the decoding thread, however the two threads run; a sink that fails on
// the routing thread fails the decoding side with its code; nothing hangs.

#include "audio/routing_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/resampler.h"
#include "audio/routing.h"
#include "core/conversion_state.h"
#include "core/error_code.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "tests/audio/resampler_test_support.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

const int kBands[kBandCount] = {70, 40, 45, 60, 55, 50, 65, 55, 60, 45};

// Stereo blocks of varying size, enough to fill the queue many times over.
std::vector<std::vector<uint8_t>> Blocks() {
  std::vector<std::vector<uint8_t>> blocks;
  for (int b = 0; b < 300; ++b) {
    blocks.push_back(test::LittleEndian(test::SineMix(2 * (400 + 37 * (b % 9)), 11025, 1000 * b)));
  }
  return blocks;
}

class RoutingThread : public ::testing::Test {
 protected:
  void SetUp() override {
    State().outputMode = OutputMode::ResampleForCD;
    State().outputSink = OutputSink::FileQuiet;
    test::StoreEqualizer(55, kBands, true);
  }
  void TearDown() override {
    platform::DisarmFaults();
    test::StoreEqualizer(50, kBands, false);
  }

  // Routes the blocks into a fresh file, on the thread when `threaded`, and
  // flushes; returns the file's bytes.
  std::string Convert(bool threaded, uint32_t& handedOn) {
    const std::string path = test::ScratchDir() + "/out.pcm";
    platform::File* out = platform::FileCreate(path.c_str());
    SetUpResampler(info_);
    if (threaded) {
      EXPECT_TRUE(StartRoutingThread(out, info_));
    }
    handedOn = 0;
    for (const std::vector<uint8_t>& block : blocks_) {
      const uint32_t size = static_cast<uint32_t>(block.size());
      if (RoutingOnItsOwnThread()) {
        HandOverBlock(block.data(), size);
      } else {
        handedOn += RouteBlock(out, block.data(), info_, size);
      }
    }
    handedOn += FinishRoutingThread();
    handedOn += FlushResampler(out, info_);
    platform::FileClose(out);
    return test::ReadWholeFile(path);
  }

  const StreamInfo info_ = test::ResamplerStream(11025, 16, 2);
  const std::vector<std::vector<uint8_t>> blocks_ = Blocks();
};

TEST_F(RoutingThread, WritesWhatRoutingOnTheDecodingThreadWrites) {
  uint32_t inlineBytes = 0;
  const std::string expected = Convert(false, inlineBytes);
  ASSERT_GT(expected.size(), 1000000u);
  for (int run = 0; run < 3; ++run) {
    uint32_t threadBytes = 0;
    EXPECT_EQ(Convert(true, threadBytes), expected) << run;
    EXPECT_EQ(threadBytes, inlineBytes);
  }
}

TEST_F(RoutingThread, ASinkFailureReachesTheDecoderAndEndsTheThread) {
  const std::string path = test::ScratchDir() + "/out.pcm";
  platform::File* out = platform::FileCreate(path.c_str());
  SetUpResampler(info_);
  ASSERT_TRUE(StartRoutingThread(out, info_));
  platform::ArmFault(platform::FaultKind::Write, 40);
  ErrorCode code = kNoError;
  const bool failed = CatchFailure(
      [&] {
        for (const std::vector<uint8_t>& block : blocks_) {
          HandOverBlock(block.data(), static_cast<uint32_t>(block.size()));
        }
        FinishRoutingThread();
      },
      code);
  EXPECT_TRUE(failed);
  EXPECT_EQ(code, kErrWriteFile);
  EndRoutingThread();
  EXPECT_FALSE(RoutingOnItsOwnThread());
  ReleaseResampler();
  platform::FileClose(out);
}

TEST_F(RoutingThread, EndingWithoutFinishingRoutesWhatIsQueued) {
  uint32_t handedOn = 0;
  const std::string complete = Convert(true, handedOn);
  const std::string path = test::ScratchDir() + "/out.pcm";
  platform::File* out = platform::FileCreate(path.c_str());
  SetUpResampler(info_);
  ASSERT_TRUE(StartRoutingThread(out, info_));
  for (size_t b = 0; b < 100; ++b) HandOverBlock(blocks_[b].data(), static_cast<uint32_t>(blocks_[b].size()));
  EndRoutingThread();  // as the job's error path does after a stop
  ReleaseResampler();
  platform::FileClose(out);
  const std::string partial = test::ReadWholeFile(path);
  ASSERT_GT(partial.size(), 0u);
  EXPECT_EQ(complete.compare(0, partial.size(), partial), 0);
}

TEST_F(RoutingThread, OnlyAJobThatResamplesIntoAFileGetsTheThread) {
  SetUpResampler(info_);
  State().outputSink = OutputSink::Playback;
  EXPECT_FALSE(StartRoutingThread(nullptr, info_));
  State().outputSink = OutputSink::FileQuiet;
  State().outputMode = OutputMode::MakeStereo;
  EXPECT_FALSE(StartRoutingThread(nullptr, info_));
  EXPECT_FALSE(RoutingOnItsOwnThread());
  ReleaseResampler();
}

}  // namespace
}  // namespace tonvert
