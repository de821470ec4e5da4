// "Resample for CD" on one thread against the plain model of the resampler,
// and on several threads against the mode stage on one: the same bytes for
// every form of input, however the threads run; a failing
// sink fails the decoding side with its code; an abandoned stream ends at
// once with what was handed on a prefix of the whole; an equalizer change
// reaches the output within a bounded number of blocks.

#include "audio/parallel_resampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/resampler.h"
#include "audio/routing.h"
#include "core/conversion_state.h"
#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "tests/audio/reference_resampler.h"
#include "tests/audio/resampler_test_support.h"

namespace tonvert {
namespace {

const int kBandsA[kBandCount] = {70, 40, 45, 60, 55, 50, 65, 55, 60, 45};
const int kBandsB[kBandCount] = {20, 90, 30, 85, 20, 100, 60, 5, 95, 40};

// Keeps what reaches it; may fail a write, or act after each one.
struct MemorySink final : PcmSink {
  ErrorCode Write(const uint8_t* pcm, uint32_t count) override {
    if (writes++ == failingWrite) return kErrWriteFile;
    bytes.append(reinterpret_cast<const char*>(pcm), count);
    if (afterWrite) afterWrite(bytes.size());
    return kNoError;
  }
  ErrorCode Finish(StreamEnd) override {
    finished = true;
    return kNoError;
  }
  void Abandon() override { abandoned = true; }

  std::string bytes;
  int writes = 0;
  int failingWrite = -1;
  std::function<void(size_t)> afterWrite;
  bool finished = false;
  bool abandoned = false;
};

struct Case {
  const char* name;
  uint16_t rate;
  uint16_t bits;
  uint16_t channels;
  bool equalize;
};

// Decoded blocks of varying size: empty ones, single frames, and unless
// `small`, some larger than one pass of the resampler may take.
std::vector<std::vector<uint8_t>> Blocks(const Case& c, int count, bool small = false) {
  std::mt19937 generator(c.rate + c.bits + c.channels);
  std::vector<std::vector<uint8_t>> blocks;
  size_t start = 0;
  for (int b = 0; b < count; ++b) {
    size_t frames = 200 + 53 * (b % 17);
    if (b % 29 == 3) frames = 0;
    if (b % 31 == 5) frames = 1;
    if (b % 97 == 40 && !small) frames = 40000;
    std::vector<uint8_t> block;
    if (c.bits == 16) {
      const std::vector<int16_t> left = test::SineMix(frames, c.rate, start);
      const std::vector<int16_t> right = test::SineMix(frames, c.rate, start + 7919);
      std::vector<int16_t> frameSamples;
      for (size_t f = 0; f < frames; ++f) {
        frameSamples.push_back(left[f]);
        if (c.channels == 2) frameSamples.push_back(static_cast<int16_t>(right[f] / 2));
      }
      block = test::LittleEndian(frameSamples);
    } else {
      std::uniform_int_distribution<int> byte(0, 255);
      for (size_t i = 0; i < frames * c.channels; ++i) block.push_back(static_cast<uint8_t>(byte(generator)));
    }
    start += frames;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// The first failure, or 0.
ErrorCode WriteAll(PcmSink& sink, const std::vector<std::vector<uint8_t>>& blocks, size_t count) {
  for (size_t b = 0; b < count && b < blocks.size(); ++b) {
    if (const ErrorCode code = sink.Write(blocks[b].data(), static_cast<uint32_t>(blocks[b].size()))) return code;
  }
  return kNoError;
}

// The bytes of the mode stage on this thread.
std::string OnOneThread(const StreamInfo& info, const std::vector<std::vector<uint8_t>>& blocks) {
  MemorySink sink;
  Resampler resampler(test::FrontEndEqualizer());
  EXPECT_EQ(resampler.SetUp(info), kNoError);
  ModeStage stage(OutputMode::ResampleForCD, info, &resampler, sink);
  EXPECT_EQ(WriteAll(stage, blocks, blocks.size()), kNoError);
  EXPECT_EQ(stage.Finish(StreamEnd::Whole), kNoError);
  return sink.bytes;
}

// One side (0 left, 1 right; a mono stream's only channel) of a decoded
// block, as 16-bit samples.
std::vector<int16_t> Side(const Case& c, const std::vector<uint8_t>& block, int side) {
  const size_t sampleBytes = c.bits / 8;
  const size_t frameBytes = sampleBytes * c.channels;
  std::vector<int16_t> samples;
  for (size_t at = side * sampleBytes; at + sampleBytes <= block.size(); at += frameBytes) {
    samples.push_back(c.bits == 8 ? static_cast<int16_t>(static_cast<int8_t>(block[at]) * 256)
                                  : static_cast<int16_t>(block[at] | block[at + 1] << 8));
  }
  return samples;
}

// The model's output for one side of the stream: each block fed as the
// resampler takes a call, in pieces of at most 32767 samples that fit
// behind the pending ones, then the end.
std::vector<int16_t> ModelOutput(const Case& c, const std::vector<std::vector<uint8_t>>& blocks, int side,
                                 const test::ReferenceCurve& curve) {
  test::ReferenceResampler model(c.rate);
  std::vector<int16_t> out;
  for (const std::vector<uint8_t>& block : blocks) {
    const std::vector<int16_t> samples = Side(c, block, side);
    size_t at = 0;
    do {
      const size_t room = 4 * size_t{c.rate} - static_cast<size_t>(model.readPosition() + model.pendingCount());
      const size_t piece = std::min({samples.size() - at, size_t{32767}, room});
      const std::vector<int16_t> part = model.Call({samples.begin() + at, samples.begin() + at + piece}, curve);
      out.insert(out.end(), part.begin(), part.end());
      at += piece;
    } while (at < samples.size());
  }
  const std::vector<int16_t> last = model.Finish(curve);
  out.insert(out.end(), last.begin(), last.end());
  return out;
}

class ParallelResamplingTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { test::StoreEqualizer(55, kBandsA, GetParam().equalize); }
  void TearDown() override { test::StoreEqualizer(50, kBandsA, false); }
  StreamInfo Info() const { return test::ResamplerStream(GetParam().rate, GetParam().bits, GetParam().channels); }
};

TEST_P(ParallelResamplingTest, WritesWhatTheModeStageWritesOnOneThread) {
  const StreamInfo info = Info();
  const std::vector<std::vector<uint8_t>> blocks = Blocks(GetParam(), 300);
  const std::string expected = OnOneThread(info, blocks);
  ASSERT_GT(expected.size(), 1000000u);
  for (int workers : {1, 2, 4}) {
    for (StreamEnd end : {StreamEnd::Whole, StreamEnd::Stopped}) {
      MemorySink sink;
      Resampler resampler(test::FrontEndEqualizer());
      ASSERT_EQ(resampler.SetUp(info), kNoError);
      ParallelResampling parallel(info, resampler, sink);
      ASSERT_TRUE(parallel.Start(workers));
      EXPECT_EQ(WriteAll(parallel, blocks, blocks.size()), kNoError);
      EXPECT_EQ(parallel.Finish(end), kNoError);
      EXPECT_TRUE(sink.finished);
      EXPECT_TRUE(sink.bytes == expected)
          << workers << " workers: " << sink.bytes.size() << " bytes for " << expected.size();
      EXPECT_FALSE(resampler.Inspect(0).setUp);  // released at the end
    }
  }
}

// The equalizer off, where the model is exact (its equalized blocks, a
// direct DFT, are compared in the resampler's own tests).
class ModeStageModelTest : public ParallelResamplingTest {};

TEST_P(ModeStageModelTest, TheModeStageWritesWhatTheModelMakes) {
  const Case& c = GetParam();
  const std::vector<std::vector<uint8_t>> blocks = Blocks(c, 300);
  const std::string written = OnOneThread(Info(), blocks);
  const std::vector<int16_t> left = ModelOutput(c, blocks, 0, test::ReferenceCurve());
  const std::vector<int16_t> right = c.channels == 2 ? ModelOutput(c, blocks, 1, test::ReferenceCurve()) : left;
  ASSERT_EQ(written.size(), 4 * left.size());
  for (size_t f = 0; f < left.size(); ++f) {
    ASSERT_EQ(
        written.compare(4 * f, 4, reinterpret_cast<const char*>(test::LittleEndian({left[f], right[f]}).data()), 4), 0)
        << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ModeStageModelTest,
                         ::testing::Values(Case{"Mono8000", 8000, 16, 1, false},
                                           Case{"Mono8Bit22050", 22050, 8, 1, false},
                                           Case{"Stereo8Bit32000", 32000, 8, 2, false},
                                           Case{"Stereo44100", 44100, 16, 2, false}),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Forms, ParallelResamplingTest,
    ::testing::Values(Case{"Mono8000", 8000, 16, 1, false}, Case{"Mono8000Eq", 8000, 16, 1, true},
                      Case{"Stereo11025Eq", 11025, 16, 2, true}, Case{"Stereo8Bit22050Eq", 22050, 8, 2, true},
                      Case{"Mono8Bit22050", 22050, 8, 1, false}, Case{"Stereo8Bit32000", 32000, 8, 2, false},
                      Case{"Stereo44100", 44100, 16, 2, false}, Case{"Stereo48000Eq", 48000, 16, 2, true}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

class ParallelResamplingEnds : public ::testing::Test {
 protected:
  void SetUp() override { test::StoreEqualizer(55, kBandsA, true); }
  void TearDown() override { test::StoreEqualizer(50, kBandsA, false); }
  const Case case_{"Stereo11025Eq", 11025, 16, 2, true};
  const StreamInfo info_ = test::ResamplerStream(11025, 16, 2);
  const std::vector<std::vector<uint8_t>> blocks_ = Blocks(case_, 300);
};

TEST_F(ParallelResamplingEnds, ASinkFailureReachesTheDecodingSideWithItsCode) {
  for (StreamEnd end : {StreamEnd::Whole, StreamEnd::Stopped}) {
    MemorySink sink;
    sink.failingWrite = 3;
    Resampler resampler(test::FrontEndEqualizer());
    ASSERT_EQ(resampler.SetUp(info_), kNoError);
    ParallelResampling parallel(info_, resampler, sink);
    ASSERT_TRUE(parallel.Start(4));
    ErrorCode code = WriteAll(parallel, blocks_, blocks_.size());
    if (code == kNoError) code = parallel.Finish(end);
    EXPECT_EQ(code, kErrWriteFile);
    EXPECT_FALSE(sink.finished);  // a file missing frames is not finished as if whole
    parallel.Abandon();
    EXPECT_TRUE(sink.abandoned);
  }
}

TEST_F(ParallelResamplingEnds, AbandoningEndsAtOnceAndWhatWasHandedOnBeginsTheWhole) {
  const std::string whole = OnOneThread(info_, blocks_);
  MemorySink sink;
  Resampler resampler(test::FrontEndEqualizer());
  ASSERT_EQ(resampler.SetUp(info_), kNoError);
  ParallelResampling parallel(info_, resampler, sink);
  ASSERT_TRUE(parallel.Start(4));
  EXPECT_EQ(WriteAll(parallel, blocks_, 150), kNoError);
  parallel.Abandon();
  EXPECT_TRUE(sink.abandoned);
  EXPECT_FALSE(sink.finished);
  EXPECT_FALSE(resampler.Inspect(0).setUp);
  EXPECT_LT(sink.bytes.size(), whole.size());
  EXPECT_EQ(whole.compare(0, sink.bytes.size(), sink.bytes), 0);
}

// The first and the last frame at which two outputs differ; {n, 0} when
// they are equal.
std::pair<size_t, size_t> DifferingFrames(const std::string& a, const std::string& b) {
  EXPECT_EQ(a.size(), b.size());
  const size_t frames = std::min(a.size(), b.size()) / 4;
  size_t first = frames, last = 0;
  for (size_t f = 0; f < frames; ++f) {
    if (a.compare(4 * f, 4, b, 4 * f, 4) != 0) {
      first = std::min(first, f);
      last = f;
    }
  }
  return {first, last};
}

TEST_F(ParallelResamplingEnds, AnEqualizerChangeActsWithinABoundedNumberOfBlocks) {
  test::StoreEqualizer(55, kBandsB, true);
  const std::vector<std::vector<uint8_t>> blocks = Blocks(case_, 1500, true);
  const std::string allB = OnOneThread(info_, blocks);
  test::StoreEqualizer(55, kBandsA, true);
  const std::string allA = OnOneThread(info_, blocks);
  // Passes planned before the change, at most the ring's blocks, one unit
  // and the decoded block being planned, still use the old curve; the block
  // after the first new one no longer crossfades with an old tail.
  const size_t boundFrames = static_cast<size_t>(kMostBlocks + 2 * kUnitBlocks + 2) * 512;

  for (int run = 0; run < 3; ++run) {
    test::StoreEqualizer(55, kBandsA, true);
    MemorySink sink;
    size_t changedAt = 0;  // bytes handed on when the change was stored
    sink.afterWrite = [&](size_t bytes) {
      // On the joining thread, as the user interface's thread would.
      if (changedAt == 0 && bytes >= allA.size() / 3) {
        changedAt = bytes;
        test::StoreEqualizer(55, kBandsB, true);
      }
    };
    Resampler resampler(test::FrontEndEqualizer());
    ASSERT_EQ(resampler.SetUp(info_), kNoError);
    ParallelResampling parallel(info_, resampler, sink);
    ASSERT_TRUE(parallel.Start(4));
    EXPECT_EQ(WriteAll(parallel, blocks, blocks.size()), kNoError);
    EXPECT_EQ(parallel.Finish(StreamEnd::Whole), kNoError);
    ASSERT_GT(changedAt, 0u);

    const size_t changedFrame = changedAt / 4;
    const auto [firstFromA, lastFromA] = DifferingFrames(sink.bytes, allA);
    const auto [firstFromB, lastFromB] = DifferingFrames(sink.bytes, allB);
    EXPECT_GE(firstFromA, changedFrame) << run;     // nothing handed on before the change moved
    EXPECT_LT(firstFromA, allA.size() / 4) << run;  // and the change did land
    EXPECT_LE(lastFromB + 1, changedFrame + boundFrames) << run;
  }
}

TEST(ResamplingWorkers, NoneOnOneProcessorAndAtMostFour) {
  const struct {
    int processors;
    int workers;
  } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {15, 4}};
  for (const auto& c : cases) EXPECT_EQ(ResamplingWorkers(c.processors), c.workers) << c.processors;
}

}  // namespace
}  // namespace tonvert
