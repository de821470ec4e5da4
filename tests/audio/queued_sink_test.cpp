// The next sink on a thread of its own: the same bytes in the same order as
// on the writing thread, however the two threads run; a sink that fails on
// the thread fails the writing side with its code; nothing hangs.

#include "audio/queued_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/resampler.h"
#include "audio/routing.h"
#include "core/conversion_state.h"
#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "platform/file.h"
#include "tests/audio/resampler_test_support.h"
#include "tests/support/fault_injection.h"
#include "tests/support/pcm_file_sink.h"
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

// A resampling job's chain into a fresh file: the queued sink (its thread
// not started), the resampling stage, the file.
struct Chain {
  explicit Chain(const StreamInfo& info)
      : path(test::ScratchDir() + "/out.pcm"),
        out(platform::FileCreate(path.c_str())),
        file(out),
        resampler(test::FrontEndEqualizer()),
        stage((static_cast<void>(resampler.SetUp(info)), OutputMode::ResampleForCD), info, &resampler, file),
        queued(stage) {}
  ~Chain() {
    queued.Abandon();  // before the file closes
    platform::FileClose(out);
  }
  // Closes the file; returns its bytes.
  std::string Written() {
    platform::FileClose(out);
    out = nullptr;
    return test::ReadWholeFile(path);
  }

  std::string path;
  platform::File* out;
  test::PcmFileSink file;
  Resampler resampler;
  ModeStage stage;
  QueuedSink queued;
};

class QueuedSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { test::StoreEqualizer(55, kBands, true); }
  void TearDown() override {
    platform::DisarmFaults();
    test::StoreEqualizer(50, kBands, false);
  }

  // Writes the blocks into a fresh file, on the thread when `threaded`, and
  // flushes; returns the file's bytes.
  std::string Convert(bool threaded, uint32_t& handedOn) {
    Chain chain(info_);
    if (threaded) {
      EXPECT_TRUE(chain.queued.Start());
    }
    for (const std::vector<uint8_t>& block : blocks_) {
      EXPECT_EQ(chain.queued.Write(block.data(), static_cast<uint32_t>(block.size())), kNoError);
    }
    EXPECT_EQ(chain.queued.Finish(StreamEnd::Whole), kNoError);
    handedOn = static_cast<uint32_t>(chain.file.written);
    return chain.Written();
  }

  const StreamInfo info_ = test::ResamplerStream(11025, 16, 2);
  const std::vector<std::vector<uint8_t>> blocks_ = Blocks();
};

TEST_F(QueuedSinkTest, WritesWhatTheNextSinkGetsOnTheWritingThread) {
  uint32_t inlineBytes = 0;
  const std::string expected = Convert(false, inlineBytes);
  ASSERT_GT(expected.size(), 1000000u);
  for (int run = 0; run < 3; ++run) {
    uint32_t threadBytes = 0;
    EXPECT_EQ(Convert(true, threadBytes), expected) << run;
    EXPECT_EQ(threadBytes, inlineBytes);
  }
}

TEST_F(QueuedSinkTest, ASinkFailureReachesTheWriterAndEndsTheThread) {
  Chain chain(info_);
  QueuedSink& queued = chain.queued;
  ASSERT_TRUE(queued.Start());
  platform::ArmFault(platform::FaultKind::Write, 40);
  const ErrorCode code = [&] {
    for (const std::vector<uint8_t>& block : blocks_) {
      if (const ErrorCode written = queued.Write(block.data(), static_cast<uint32_t>(block.size()))) return written;
    }
    return queued.Finish(StreamEnd::Whole);
  }();
  EXPECT_NE(code, kNoError);
  EXPECT_EQ(code, kErrWriteFile);
  queued.Abandon();
  EXPECT_FALSE(queued.Running());
}

// Fails its last write; counts its ends.
struct LastWriteFails : PcmSink {
  int writesLeft;
  int finished = 0;
  explicit LastWriteFails(int writes) : writesLeft(writes) {}
  ErrorCode Write(const uint8_t*, uint32_t) override { return --writesLeft == 0 ? kErrWriteFile : kNoError; }
  ErrorCode Finish(StreamEnd) override {
    ++finished;
    return kNoError;
  }
  void Abandon() override {}
};

// The block lost on the thread may be the last one, queued before the stop:
// a stopped stream must not end as if it were kept whole.
TEST_F(QueuedSinkTest, AFailureOnTheThreadFailsTheEndWholeOrStopped) {
  for (const StreamEnd end : {StreamEnd::Whole, StreamEnd::Stopped}) {
    SCOPED_TRACE(end == StreamEnd::Whole ? "whole" : "stopped");
    LastWriteFails sink(3);
    QueuedSink queued(sink);
    ASSERT_TRUE(queued.Start());
    ErrorCode code = kNoError;
    for (int b = 0; b < 3 && code == kNoError; ++b) {
      code = queued.Write(blocks_[b].data(), static_cast<uint32_t>(blocks_[b].size()));
    }
    if (code == kNoError) code = queued.Finish(end);
    EXPECT_EQ(code, kErrWriteFile);
    EXPECT_EQ(sink.finished, 0);
    queued.Abandon();
  }
}

TEST_F(QueuedSinkTest, EndingWithoutFinishingWritesWhatIsQueued) {
  uint32_t handedOn = 0;
  const std::string complete = Convert(true, handedOn);
  Chain chain(info_);
  ASSERT_TRUE(chain.queued.Start());
  for (size_t b = 0; b < 100; ++b) {
    EXPECT_EQ(chain.queued.Write(blocks_[b].data(), static_cast<uint32_t>(blocks_[b].size())), kNoError);
  }
  chain.queued.Abandon();  // as the job's error path does
  const std::string partial = chain.Written();
  ASSERT_GT(partial.size(), 0u);
  EXPECT_EQ(complete.compare(0, partial.size(), partial), 0);
}

}  // namespace
}  // namespace tonvert
