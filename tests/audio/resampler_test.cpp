/*
 * Checks the resampler against the step-by-step reference model, against closed formulas and
 * against the ideal straight line or tone. The resampler's state belongs to its channels and
 * outlives each call, so a test sets it up, feeds it call by call, and may then look into a
 * channel or flush the rest to a file. A new set-up starts a fresh stream even without a release
 * before it, and a flush releases the channels. Input is random but seeded, so the resampler and
 * the model can be given the same samples.
 */
#include "audio/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/resampler_inspect.h"
#include "core/error_code.h"
#include "platform/file.h"
#include "tests/audio/reference_resampler.h"
#include "tests/audio/resampler_test_support.h"
#include "tests/support/job_harness.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::Feed;
using test::FlushResampler;
using test::InspectResamplerChannel;
using test::ReleaseResampler;
using test::ResampleChannel;
using test::ResamplerStream;
using test::SetUpResampler;

// Interleaved frames written to `output`; returns the bytes written.
uint32_t WriteInterleaved(platform::File* output, const int16_t* left, const int16_t* right, int count) {
  const std::vector<uint8_t> bytes = InterleaveChannels(left, right, count);
  // A count of 0 gives no bytes; the write is skipped and 0 returned.
  if (!bytes.empty()) platform::FileWrite(output, bytes.data(), bytes.size());
  return static_cast<uint32_t>(bytes.size());
}

// Rounds towards plus infinity, so the two signs differ: 511 * 32767 / 512 is 32703.002 and gives
// 32704, its negative gives -32703.
int CeilDiv(long long numerator, long long denominator) {
  return static_cast<int>(std::ceil(static_cast<double>(numerator) / static_cast<double>(denominator)));
}

// With a 44100 Hz source and the equalizer off the output is the source
// itself (-32768 counting as -32767), faded in over 512 samples and then
// weighed by 511/512.
int16_t Expected44100(const std::vector<int16_t>& source, size_t j) {
  // The clamp comes before the weight, as the model clips a block before it crossfades it.
  const int x = std::max<int>(source[j], -32767);
  const long long weight = j < 512 ? static_cast<long long>(j) : 511;
  return static_cast<int16_t>(CeilDiv(weight * x, 512));
}

TEST(Resampler, BitExactWithTheReferenceWhenTheEqualizerIsOff) {
  struct Case {
    uint16_t rate;
    size_t callSamples;
    int calls;
  } cases[] = {
      {8000, 160, 60},   {8000, 2000, 12},  {11025, 512, 30}, {16000, 320, 40}, {22050, 1024, 20}, {32000, 4000, 8},
      {44100, 2048, 12}, {48000, 1920, 12}, {65535, 9000, 6}, {5, 1, 30},       {1, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + ", calls of " + std::to_string(c.callSamples));
    const StreamInfo info = ResamplerStream(c.rate, 16, 2);
    SetUpResampler(info);
    test::ReferenceResampler left(c.rate), right(c.rate);
    const test::ReferenceCurve off;
    size_t total = 0;
    for (int call = 0; call < c.calls; ++call) {
      // Different seeds for the two sides, so that samples ending up in the wrong channel show as
      // a mismatch.
      const std::vector<int16_t> l = test::RandomSamples(c.callSamples, 100 + call);
      const std::vector<int16_t> r = test::RandomSamples(c.callSamples, 900 + call);
      const std::vector<int16_t> gotLeft = Feed(0, l, info);
      const std::vector<int16_t> gotRight = Feed(1, r, info);
      ASSERT_EQ(gotLeft, left.Call(l, off)) << "call " << call;
      ASSERT_EQ(gotRight, right.Call(r, off)) << "call " << call;
      // A call hands on finished half blocks only; the second half of its last block waits for the
      // crossfade with the next one.
      ASSERT_EQ(gotLeft.size() % 512, 0u);
      total += gotLeft.size();
    }
    // Without this the case could pass by comparing empty outputs with each other.
    EXPECT_GT(total, 0u);
    // The carried state must agree as well, since a wrong position or fraction would only show in
    // the output of a later call.
    EXPECT_EQ(InspectResamplerChannel(0).readPosition, left.readPosition());
    EXPECT_EQ(InspectResamplerChannel(0).pendingCount, left.pendingCount());
    EXPECT_EQ(InspectResamplerChannel(0).fraction, left.fraction());
    ReleaseResampler();
  }
}

TEST(Resampler, A44100HzSourceFadesInThenComesOutAt511Over512) {
  const StreamInfo info = ResamplerStream(44100, 16, 2);
  SetUpResampler(info);
  std::vector<int16_t> sourceLeft, sourceRight, outLeft, outRight;
  for (int call = 0; call < 8; ++call) {
    std::vector<int16_t> l = test::RandomSamples(4608, 7 + call);
    std::vector<int16_t> r = test::RandomSamples(4608, 70 + call);
    if (call == 0) {
      // One extreme inside the fade-in and two after it. The clamp is visible at both places:
      // sample 3 gives -191 where an unclamped -32768 would give -192, and sample 700 gives -32703
      // instead of -32704.
      l[3] = -32768;
      l[700] = -32768;
      l[701] = 32767;
    }
    sourceLeft.insert(sourceLeft.end(), l.begin(), l.end());
    sourceRight.insert(sourceRight.end(), r.begin(), r.end());
    const std::vector<int16_t> a = Feed(0, l, info);
    const std::vector<int16_t> b = Feed(1, r, info);
    ASSERT_EQ(a.size(), b.size());
    outLeft.insert(outLeft.end(), a.begin(), a.end());
    outRight.insert(outRight.end(), b.begin(), b.end());
  }
  // Of the 36864 samples fed, the unconsumed rest stays pending, so the output is shorter than the
  // source; the bound makes sure that the loop below covers most of the stream.
  ASSERT_GT(outLeft.size(), 30000u);
  for (size_t j = 0; j < outLeft.size(); ++j) {
    ASSERT_EQ(outLeft[j], Expected44100(sourceLeft, j)) << "left sample " << j;
    ASSERT_EQ(outRight[j], Expected44100(sourceRight, j)) << "right sample " << j;
  }
  // Nothing is lost: at ratio 1 every produced sample consumed one source sample.
  EXPECT_EQ(outLeft.size() + InspectResamplerChannel(0).pendingCount, sourceLeft.size());
}

TEST(Resampler, ACallOfCapacity1024OrLessReturnsNothingAndConsumesNothing) {
  // 44100 Hz: 1281 samples hold 1024 usable, one more gives 1025 and a block.
  // 8000 Hz: four fifths of 232 is 185, 185 * 5.5125 = 1019; 233 gives 1025.
  struct Case {
    uint16_t rate;
    size_t samples;
    int produced;
  } cases[] = {{44100, 1281, 0}, {44100, 1282, 512}, {8000, 232, 0}, {8000, 233, 512}, {22050, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + ", " + std::to_string(c.samples) + " samples");
    const StreamInfo info = ResamplerStream(c.rate);
    SetUpResampler(info);
    const std::vector<int16_t> input = test::RandomSamples(c.samples, 3);
    EXPECT_EQ(Feed(0, input, info).size(), static_cast<size_t>(c.produced));
    const ResamplerChannelView view = InspectResamplerChannel(0);
    if (c.produced == 0) {
      // A fresh channel starts reading one second into its buffer, so 0 here shows that the call
      // moved the pending samples to the front although it produced nothing.
      EXPECT_EQ(view.readPosition, 0);
      EXPECT_EQ(view.pendingCount, static_cast<int>(c.samples));
      EXPECT_TRUE(std::equal(input.begin(), input.end(), view.samples.begin()));
    } else {
      // The whole samples passed are consumed, the rest of one is carried.
      EXPECT_EQ(view.readPosition, 512LL * c.rate / 44100);
      // One block advances 512 outputs. At 8000 Hz that is 4096000 / 44100, or 92 whole samples
      // and a remainder of 38800; at 44100 Hz it is exactly 512 and 0.
      EXPECT_EQ(view.fraction, 512LL * c.rate % 44100);
    }
    ReleaseResampler();
  }
}

TEST(Resampler, AStreamTooShortForOneBlockComesOutWholeAtTheFlush) {
  const StreamInfo info = ResamplerStream(8000);
  SetUpResampler(info);
  test::ReferenceResampler reference(8000);
  for (int call = 0; call < 4; ++call) {
    const std::vector<int16_t> input = test::RandomSamples(50, call);
    // Even after the fourth call the 200 pending samples have only 160 usable, a capacity of 882,
    // which is below the 1025 that the first block needs.
    EXPECT_TRUE(Feed(0, input, info).empty());
    reference.Call(input, test::ReferenceCurve());
  }
  const std::string path = test::ScratchDir() + "/short.pcm";
  platform::File* file = platform::FileCreate(path.c_str());
  // 200 samples at 8000 Hz last 1102.5 samples at 44100 Hz.
  EXPECT_EQ(FlushResampler(file, info), 4u * 1103);
  platform::FileClose(file);
  const std::vector<int16_t> last = reference.Finish(test::ReferenceCurve());
  ASSERT_EQ(last.size(), 1103u);
  std::string expected;
  for (int16_t s : last) {
    // The mono sample goes out twice, as left and as right, with its low byte first.
    for (int side = 0; side < 2; ++side) {
      expected += static_cast<char>(static_cast<uint16_t>(s) & 0xFF);
      expected += static_cast<char>(static_cast<uint16_t>(s) >> 8);
    }
  }
  EXPECT_EQ(test::ReadWholeFile(path), expected);
}

TEST(Resampler, OutputIsClippedToPlusMinus32767AndTheCrossfadeStaysInRange) {
  // Equalizer on with every band neutral and the preamp at 100 (e^2): 20000
  // goes above the limit, -20000 below it.
  const int neutral[kBandCount] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
  test::StoreEqualizer(100, neutral, true);
  const StreamInfo info = ResamplerStream(44100, 16, 2);
  SetUpResampler(info);
  // The gain of about 7.39 takes 20000 to roughly 147800, far past the limit, so small transform
  // errors cannot change the clipped value.
  const std::vector<int16_t> high(8192, 20000), low(8192, -20000);
  const std::vector<int16_t> up = Feed(0, high, info);
  const std::vector<int16_t> down = Feed(1, low, info);
  ASSERT_GT(up.size(), 1024u);
  for (size_t k = 0; k < up.size(); ++k) {
    // Two overlapping blocks both hold the limit, so their weights k and 511 - k add up to a
    // constant 511. Clipping after the crossfade would give 32767 here and not 32704.
    const long long weight = k < 512 ? static_cast<long long>(k) : 511;
    ASSERT_EQ(up[k], CeilDiv(weight * 32767, 512)) << k;
    ASSERT_EQ(down[k], CeilDiv(weight * -32767, 512)) << k;
  }
  EXPECT_EQ(up.back(), 32704);
  EXPECT_EQ(down.back(), -32703);
}

TEST(Resampler, EightBitSamplesBecomeTheHighByte) {
  const StreamInfo info = ResamplerStream(44100, 8);
  SetUpResampler(info);
  // 1281 samples have a capacity of just 1024, so nothing is consumed and the widened samples can
  // be read from the start of the buffer.
  std::vector<uint8_t> bytes(1281);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 3 == 0 ? 0x7F : i % 3 == 1 ? 0x80 : 0x01;
  // Starts at a value that no call can produce, so the 0 expected below must have been written by
  // the call.
  int outCount = -1;
  ResampleChannel(0, bytes.data(), static_cast<uint32_t>(bytes.size()), info, outCount);
  EXPECT_EQ(outCount, 0);
  const ResamplerChannelView view = InspectResamplerChannel(0);
  // The byte is signed and moves up by 8 bits: 0x7F is 127 * 256 = 32512, 0x80 is -128 * 256 =
  // -32768.
  EXPECT_EQ(view.samples[0], 32512);
  EXPECT_EQ(view.samples[1], -32768);
  EXPECT_EQ(view.samples[2], 256);

  // More of the same, enough for output: past the fade-in 0x7F gives
  // ceil(511 * 32512 / 512) and 0x80 counts as -32767.
  std::vector<uint8_t> more(6000);
  // Continues the pattern of three where the first call ended. As that call consumed nothing,
  // output j still belongs to source sample j, and j % 3 below picks the right value.
  for (size_t i = 0; i < more.size(); ++i)
    more[i] = (bytes.size() + i) % 3 == 0 ? 0x7F : (bytes.size() + i) % 3 == 1 ? 0x80 : 0x01;
  const std::vector<int16_t> out = ResampleChannel(0, more.data(), static_cast<uint32_t>(more.size()), info, outCount);
  ASSERT_GT(outCount, 1024);
  for (int j = 512; j < outCount; ++j) {
    const int expected = j % 3 == 0 ? 32449 : j % 3 == 1 ? -32703 : CeilDiv(511LL * 256, 512);
    ASSERT_EQ(out[j], expected) << j;
  }
}

TEST(Resampler, EightBitInputMatchesTheReferenceAtOtherRates) {
  for (uint16_t rate : {8000, 11025, 22050}) {
    SCOPED_TRACE(rate);
    const StreamInfo info = ResamplerStream(rate, 8);
    SetUpResampler(info);
    test::ReferenceResampler reference(rate);
    for (int call = 0; call < 10; ++call) {
      std::vector<uint8_t> bytes(700);
      std::vector<int16_t> widened(bytes.size());
      for (size_t i = 0; i < bytes.size(); ++i) {
        // 37 is odd, so 256 samples in a row run through every byte value, the negative ones
        // included; the call number shifts the pattern from call to call.
        bytes[i] = static_cast<uint8_t>((i * 37 + call * 11) & 0xFF);
        widened[i] = static_cast<int16_t>(static_cast<int8_t>(bytes[i]) * 256);
      }
      int outCount = -1;
      std::vector<int16_t> out = ResampleChannel(0, bytes.data(), static_cast<uint32_t>(bytes.size()), info, outCount);
      // The returned vector may be longer than the output; only the first outCount samples count.
      out.resize(outCount);
      ASSERT_EQ(out, reference.Call(widened, test::ReferenceCurve())) << "call " << call;
    }
    ReleaseResampler();
  }
}

TEST(Resampler, AMonoStreamLeavesChannel1AtItsSetUpValues) {
  const StreamInfo info = ResamplerStream(22050);
  SetUpResampler(info);
  size_t produced = 0;
  for (int call = 0; call < 6; ++call) produced += Feed(0, test::RandomSamples(3000, call), info).size();
  EXPECT_GT(produced, 0u);
  const ResamplerChannelView right = InspectResamplerChannel(1);
  EXPECT_TRUE(right.setUp);
  // The set-up values are a read position one second in, nothing pending, and four seconds of
  // zeros.
  EXPECT_EQ(right.readPosition, 22050);
  EXPECT_EQ(right.pendingCount, 0);
  EXPECT_EQ(right.samples, std::vector<int16_t>(4 * 22050, 0));
  EXPECT_EQ(right.overlapTail, std::vector<int16_t>(512, 0));
}

// Interleaved little-endian frames of a WAV data chunk.
std::string Frames(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
  // The length of `left` decides the number of frames; `right` must be at least as long.
  std::string bytes;
  for (size_t i = 0; i < left.size(); ++i) {
    for (int16_t s : {left[i], right[i]}) {
      bytes += static_cast<char>(static_cast<uint16_t>(s) & 0xFF);
      bytes += static_cast<char>(static_cast<uint16_t>(s) >> 8);
    }
  }
  return bytes;
}

class ResamplerFlush : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = test::ScratchDir() + "/flush.pcm";
    file_ = platform::FileCreate(path_.c_str());
    ASSERT_NE(file_, nullptr);
  }
  std::string Written() {
    platform::FileClose(file_);
    // Cleared so that TearDown does not close the same file a second time. A test calls this once,
    // after its last write.
    file_ = nullptr;
    return test::ReadWholeFile(path_);
  }
  void TearDown() override { platform::FileClose(file_); }

  std::string path_;
  platform::File* file_ = nullptr;
};

TEST_F(ResamplerFlush, HandsOnTheFinalPassOfBothChannels) {
  const StreamInfo info = ResamplerStream(11025, 16, 2);
  SetUpResampler(info);
  test::ReferenceResampler left(11025), right(11025);
  const test::ReferenceCurve off;
  size_t produced = 0;
  for (int call = 0; call < 5; ++call) {
    // 2205 samples are a fifth of a second, so the five calls make exactly one second at 11025 Hz.
    const std::vector<int16_t> l = test::RandomSamples(2205, call), r = test::RandomSamples(2205, 50 + call);
    const std::vector<int16_t> got = Feed(0, l, info);
    ASSERT_EQ(got, left.Call(l, off));
    ASSERT_EQ(Feed(1, r, info), right.Call(r, off));
    produced += got.size();
  }
  const std::vector<int16_t> lastLeft = left.Finish(off), lastRight = right.Finish(off);
  // One second of source is one second of output.
  ASSERT_EQ(produced + lastLeft.size(), 44100u);
  // Four bytes a frame: two channels of 16 bits.
  EXPECT_EQ(FlushResampler(file_, info), 4 * lastLeft.size());
  EXPECT_EQ(Written(), Frames(lastLeft, lastRight));
  // The flush ends the stream, so another one needs a new set-up.
  EXPECT_FALSE(InspectResamplerChannel(0).setUp);
}

TEST_F(ResamplerFlush, AMonoStreamUsesChannel0ForBothSides) {
  const StreamInfo info = ResamplerStream(8000);
  SetUpResampler(info);
  test::ReferenceResampler reference(8000);
  const std::vector<int16_t> input = test::RandomSamples(5000, 1);
  ASSERT_EQ(Feed(0, input, info), reference.Call(input, test::ReferenceCurve()));
  const std::vector<int16_t> last = reference.Finish(test::ReferenceCurve());
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(FlushResampler(file_, info), 4 * last.size());
  // Channel 1 was never fed; taking the right side from it would give silence instead of a copy of
  // the left.
  EXPECT_EQ(Written(), Frames(last, last));
}

TEST_F(ResamplerFlush, HandsNothingOnWhenReleased) {
  const StreamInfo info = ResamplerStream(8000);
  struct Case {
    const char* what;
    bool releaseFirst;
  } cases[] = {
      {"after a release", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpResampler(info);
    // Leaves samples pending, so that the 0 bytes below come from the release and not from an
    // empty stream.
    Feed(0, test::RandomSamples(5000, 2), info);
    if (c.releaseFirst) ReleaseResampler();
    EXPECT_EQ(FlushResampler(file_, info), 0u);
    EXPECT_FALSE(InspectResamplerChannel(0).setUp);
    EXPECT_TRUE(InspectResamplerChannel(0).samples.empty());
    // Released twice over: still nothing.
    EXPECT_EQ(FlushResampler(file_, info), 0u);
    ReleaseResampler();
  }
  EXPECT_EQ(Written(), "");
}

TEST_F(ResamplerFlush, InterleaveHandsOnEvenAnEmptyBlock) {
  const int16_t left[2] = {1, -2}, right[2] = {0x1234, -32767};
  EXPECT_EQ(WriteInterleaved(file_, left, right, 0), 0u);
  EXPECT_EQ(WriteInterleaved(file_, left, right, 2), 8u);
  // Two frames in the file show that the call with count 0 added none. 0x1234 has two different
  // bytes, so a swapped byte order would show.
  EXPECT_EQ(Written(), Frames({1, -2}, {0x1234, -32767}));
}

// Feeds `samples` as the resampler splits a call too big for one pass: as
// much as fits behind the pending samples, at most 32767 at a time.
std::vector<int16_t> FeedInPieces(const std::vector<uint8_t>& bytes, const StreamInfo& info) {
  const size_t bytesPerSample = info.bitsPerSample == 8 ? 1 : 2;
  std::vector<int16_t> out;
  size_t offset = 0;
  do {
    // Looked up afresh on every pass, because each call moves the pending samples and so changes
    // the room behind them.
    const ResamplerChannelView view = InspectResamplerChannel(0);
    const size_t room = view.samples.size() - static_cast<size_t>(view.readPosition + view.pendingCount);
    const size_t piece = std::min({(bytes.size() - offset) / bytesPerSample, size_t{32767}, room});
    int outCount = -1;
    std::vector<int16_t> part =
        ResampleChannel(0, bytes.data() + offset, static_cast<uint32_t>(piece * bytesPerSample), info, outCount);
    // Each piece counts its own outputs, and anything in the returned vector beyond outCount must
    // stay out of the joined stream.
    out.insert(out.end(), part.begin(), part.begin() + outCount);
    offset += piece * bytesPerSample;
  } while (offset + bytesPerSample <= bytes.size());
  return out;
}

TEST(Resampler, ACallTooBigForOnePassIsFedInPiecesThatFit) {
  struct Case {
    const char* what;
    uint16_t rate;
    uint16_t bits;
    size_t samples;
  } cases[] = {
      {"40000 samples at 44100 Hz", 44100, 16, 40000},
      {"more than fits behind the pending samples", 8000, 8, 30000},
      {"many times the buffer", 8000, 16, 200000},
      {"a tiny buffer", 100, 16, 5000},
  };
  for (const Case& c : cases) {
    // The limit of 32767 splits 40000 samples into 32767 and 7233. At 100 Hz the buffer holds only
    // 400 samples, so there even the 700 fed beforehand exceed it.
    SCOPED_TRACE(c.what);
    const StreamInfo info = ResamplerStream(c.rate, c.bits);
    std::vector<uint8_t> bytes;
    if (c.bits == 8) {
      for (int16_t s : test::RandomSamples(c.samples, 5)) bytes.push_back(static_cast<uint8_t>(s >> 8));
    } else {
      bytes = test::LittleEndian(test::RandomSamples(c.samples, 5));
    }
    SetUpResampler(info);
    Feed(0, test::RandomSamples(700, 6), info);  // something already pending
    int outCount = -1;
    std::vector<int16_t> whole = ResampleChannel(0, bytes.data(), static_cast<uint32_t>(bytes.size()), info, outCount);
    whole.resize(outCount);
    // Taken before the second set-up resets the channel. Both ways must end in the same state as
    // well as give the same output, or the next call would differ.
    const ResamplerChannelView after = InspectResamplerChannel(0);

    SetUpResampler(info);
    Feed(0, test::RandomSamples(700, 6), info);
    EXPECT_EQ(whole, FeedInPieces(bytes, info));
    EXPECT_EQ(InspectResamplerChannel(0).readPosition, after.readPosition);
    EXPECT_EQ(InspectResamplerChannel(0).pendingCount, after.pendingCount);
    // Pending samples must end within the four-second buffer, as the next input is stored right
    // behind them.
    EXPECT_LE(after.readPosition + after.pendingCount, 4 * c.rate);
    ReleaseResampler();
  }
}

TEST(Resampler, ACallThatWouldMakeMoreThanAnIntOfOutputIsRefused) {
  // 100000 samples at a claimed 1 Hz would be 4.4 billion output samples.
  const StreamInfo info = ResamplerStream(1, 8);
  SetUpResampler(info);
  const std::vector<uint8_t> bytes(100000, 0x40);
  int outCount = -1;
  ErrorCode code = kNoError;
  ResampleChannel(0, bytes.data(), static_cast<uint32_t>(bytes.size()), info, outCount, &code);
  EXPECT_EQ(code, kErrUnsupportedLayout);
  // The refusal takes nothing: no part of the input may stay pending, or later calls would start
  // with samples from a failed one.
  EXPECT_EQ(InspectResamplerChannel(0).pendingCount, 0);
  // A call of a size the decoders deliver still works at that rate.
  EXPECT_GT(Feed(0, {1, 2, 3}, ResamplerStream(1)).size(), 0u);
}

TEST(Resampler, TheSplitIsExactAt44100Hz) {
  const StreamInfo info = ResamplerStream(44100);
  SetUpResampler(info);
  // With at most 32767 samples a pass this takes four passes or more, so a sample lost or repeated
  // at a joint would shift everything after it.
  const std::vector<int16_t> source = test::RandomSamples(100000, 8);
  const std::vector<int16_t> out = Feed(0, source, info);
  ASSERT_GT(out.size(), 90000u);
  for (size_t j = 0; j < out.size(); ++j) ASSERT_EQ(out[j], Expected44100(source, j)) << j;
  EXPECT_EQ(out.size() + InspectResamplerChannel(0).pendingCount, source.size());
}

// One channel of a mono stream fed in calls of callSize samples, then the
// flush: the whole 44100 Hz output.
std::vector<int16_t> ResampleWhole(const std::vector<int16_t>& source, const StreamInfo& info, size_t callSize) {
  SetUpResampler(info);
  std::vector<int16_t> out;
  for (size_t at = 0; at < source.size(); at += callSize) {
    // The last call is shorter when the source is not a multiple of callSize.
    const std::vector<int16_t> call(source.begin() + at, source.begin() + std::min(source.size(), at + callSize));
    const std::vector<int16_t> part = Feed(0, call, info);
    out.insert(out.end(), part.begin(), part.end());
  }
  const std::string path = test::ScratchDir() + "/whole.pcm";
  platform::File* file = platform::FileCreate(path.c_str());
  // Writes the outputs that no call has produced and releases the resampler, which is why each use
  // of this helper begins with a set-up.
  FlushResampler(file, info);
  platform::FileClose(file);
  const std::string bytes = test::ReadWholeFile(path);
  // Reads the left sample of each four-byte frame; for a mono stream the right one is the same.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8));
  }
  return out;
}

// The rates and call sizes of the decoders: 20 ms and 120 ms frames, a
// tenth of a second, and sizes whose outputs end in a fraction of a sample.
struct StreamCase {
  uint16_t rate;
  size_t callSize;
};
const StreamCase kStreamCases[] = {{8000, 160},   {8000, 960},  {11025, 1102}, {22050, 441},
                                   {32000, 3200}, {48000, 960}, {44100, 777}};

TEST(Resampler, EveryOutputLiesAtItsExactSourcePositionToTheEnd) {
  // Output T is the straight line through the source at T * rate / 44100,
  // weighed by the crossfade (T/512 in the fade-in, then 511/512); past the
  // last source sample the line runs to silence.
  for (const StreamCase& c : kStreamCases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + ", calls of " + std::to_string(c.callSize));
    const StreamInfo info = ResamplerStream(c.rate);
    // Values within 20000 stay clear of the clipping, which the straight line does not model. The
    // odd 123 samples keep the length from being whole seconds.
    const std::vector<int16_t> source = test::RandomSamples(7 * c.rate + 123, c.rate, -20000, 20000);
    const std::vector<int16_t> out = ResampleWhole(source, info, c.callSize);
    const long long n = static_cast<long long>(source.size());
    ASSERT_EQ(static_cast<long long>(out.size()), (n * 44100 + c.rate - 1) / c.rate);
    int largest = 0;
    for (size_t t = 0; t < out.size(); ++t) {
      // Whole-number arithmetic gives the position without error, so a drift in the resampler
      // cannot be hidden by the same drift here. The size checked above keeps idx below n.
      const long long position = static_cast<long long>(t) * c.rate;
      const long long idx = position / 44100;
      const double a = source[idx], b = idx + 1 < n ? source[idx + 1] : 0.0;
      const double line = a + (b - a) * static_cast<double>(position % 44100) / 44100.0;
      const double weight = std::min<double>(static_cast<double>(t), 511.0) / 512.0;
      largest = std::max(largest, static_cast<int>(std::ceil(std::abs(out[t] - line * weight))));
    }
    // The block rounds up by less than 1 and the crossfade by less than 1 again, so the gap stays
    // below 2 and its ceiling is at most 2; 3 leaves one step to spare.
    EXPECT_LE(largest, 3);
  }
}

TEST(Resampler, ASteadyToneKeepsItsFrequencyAndPhaseAcrossCalls) {
  // Against the tone itself at each output's time: no error larger than the
  // straight line's own between two samples, (2 pi f / rate)^2 / 8 of the
  // amplitude, and the rounding. A jump of a fraction of a source sample at
  // a call, or a drift, would go far beyond it.
  const double pi = std::acos(-1.0), amplitude = 12000, f = 441;
  for (const StreamCase& c : kStreamCases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate) + ", calls of " + std::to_string(c.callSize));
    const StreamInfo info = ResamplerStream(c.rate);
    std::vector<int16_t> source(20 * c.rate);
    for (size_t i = 0; i < source.size(); ++i) {
      source[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * pi * f * static_cast<double>(i) / c.rate)));
    }
    const std::vector<int16_t> out = ResampleWhole(source, info, c.callSize);
    const double w = 2 * pi * f / c.rate;
    // At 8000 Hz w is 0.346, so the line may be off by 180 and the bound is 184. A slip of a tenth
    // of a source sample would already reach about 416 where the tone is steepest.
    const double bound = amplitude * w * w / 8 + 4;
    // From the end of the fade-in to the last output before the source's end.
    const size_t last = (source.size() - 1) * 44100 / c.rate;
    ASSERT_GT(out.size(), last);
    double largest = 0;
    for (size_t t = 512; t <= last; ++t) {
      const double tone = 511.0 / 512.0 * amplitude * std::sin(2 * pi * f * static_cast<double>(t) / 44100.0);
      largest = std::max(largest, std::abs(out[t] - tone));
    }
    EXPECT_LE(largest, bound);
  }
}

TEST(Resampler, EqualizedOutputFollowsADirectDftWithinRounding) {
  // A curve well away from neutral, boosts and cuts, and a preamp above 1.
  const int bands[kBandCount] = {20, 80, 65, 35, 70, 0, 45, 90, 10, 70};
  test::StoreEqualizer(55, bands, true);
  const test::ReferenceCurve curve = test::ReferenceCurveFor(55, bands, true);
  const StreamInfo info = ResamplerStream(22050);
  SetUpResampler(info);
  // `plain` gets the same input without a curve, to measure how much the equalizer changes.
  test::ReferenceResampler reference(22050), plain(22050);
  int largestGap = 0, largestEffect = 0;
  for (int call = 0; call < 3; ++call) {
    const std::vector<int16_t> input = test::SineMix(2048, 22050, 2048 * call);
    const std::vector<int16_t> got = Feed(0, input, info);
    const std::vector<int16_t> expected = reference.Call(input, curve);
    const std::vector<int16_t> unequalized = plain.Call(input, test::ReferenceCurve());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t j = 0; j < got.size(); ++j) {
      largestGap = std::max(largestGap, std::abs(got[j] - expected[j]));
      largestEffect = std::max(largestEffect, std::abs(got[j] - unequalized[j]));
    }
  }
  // The two transforms differ in their last bits, which can tip the rounding up by one step. The
  // preamp of e^0.2 makes that step 1.22, and the truncation after it can turn this into 2.
  EXPECT_LE(largestGap, 2);
  // Shows that the curve really took effect, as the small gap would mean little if the equalizer
  // left the signal nearly unchanged.
  EXPECT_GT(largestEffect, 1000);
}

}  // namespace
}  // namespace tonvert
