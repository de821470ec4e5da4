// "Resample for CD" through whole conversion jobs on fixture files decoded by
// the test codec module, whose output is a fixed function of the frame bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/audio/cd_job.h"
#include "tests/audio/reference_resampler.h"
#include "tests/audio/resampler_test_support.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/test_paths.h"
#include "tests/support/wave_out_double.h"

namespace tonvert {
namespace {

constexpr size_t kFrameBytes = 600;  // one decode call: 600 samples per channel

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

int16_t Le16(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The test module in 16 bits: byte b at index j of a frame gives channel c
// the sample with low byte b and high byte (j mod 128) + 128 c.
std::vector<int16_t> ModuleSamples(const std::string& audio, int channel) {
  std::vector<int16_t> samples;
  for (size_t i = 0; i < audio.size(); ++i) {
    const int j = static_cast<int>(i % kFrameBytes);
    const int high = (j & 0x7F) | (channel << 7);
    samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(audio[i]) | high << 8)));
  }
  return samples;
}

// The resampler's output for the stream as the reader feeds it, one call per
// frame and the end written by the flush.
std::vector<int16_t> ModelOutput(const std::vector<int16_t>& samples, int rate) {
  test::ReferenceResampler model(rate);
  const test::ReferenceCurve off;
  std::vector<int16_t> out;
  for (size_t at = 0; at < samples.size(); at += kFrameBytes) {
    const std::vector<int16_t> call(samples.begin() + at, samples.begin() + at + kFrameBytes);
    const std::vector<int16_t> part = model.Call(call, off);
    out.insert(out.end(), part.begin(), part.end());
  }
  const std::vector<int16_t> last = model.Finish(off);
  out.insert(out.end(), last.begin(), last.end());
  return out;
}

int CeilDiv512(long long numerator) { return static_cast<int>(std::ceil(numerator / 512.0)); }

test::RaHeader Header(uint16_t rate, uint16_t channels) {
  test::RaHeader header;
  header.sampleRate = rate;
  header.channels = channels;
  header.bitsPerSample = 16;
  header.frameSize = kFrameBytes;
  header.codedFrameSize = kFrameBytes;
  header.title = "Resampled";
  return header;
}

std::string RmOf(const test::RaHeader& header, const std::string& audio) {
  return test::RmFile()
      .Rmf()
      .Prop()
      .Cont("Resampled", "", "")
      .AudioMdpr(0, header)
      .Data(test::FramesToPackets(0, audio, kFrameBytes))
      .str();
}

struct Container {
  const char* name;
  bool realMedia;
};
void PrintTo(const Container& c, std::ostream* os) { *os << c.name; }

// The left and right samples of the data chunk of a ResampleForCD job with
// the equalizer off on `audio` in the container; checks that the data size is
// what lies between the header and the LIST chunk.
struct Resampled {
  std::vector<int16_t> left, right;
};
Resampled ConvertForCd(const Container& container, const test::RaHeader& header, const std::string& audio) {
  test::FrontEnd().equalizer.enabled = false;
  const std::string wav =
      test::ConvertForCdInProcess("source", container.realMedia ? RmOf(header, audio) : test::RaFile(header, audio));
  Resampled out;
  EXPECT_GE(wav.size(), 44u);
  if (wav.size() < 44) return out;
  EXPECT_EQ(Le32(wav, 24), 44100u);
  const uint32_t data = Le32(wav, 40);
  EXPECT_LE(44u + data, wav.size());
  if (44u + data > wav.size()) return out;
  EXPECT_EQ(wav.substr(44 + data, 4), "LIST");
  for (uint32_t at = 44; at + 4 <= 44 + data; at += 4) {
    out.left.push_back(Le16(wav, at));
    out.right.push_back(Le16(wav, at + 2));
  }
  return out;
}

class ResampleJob : public ::testing::TestWithParam<Container> {};

TEST_P(ResampleJob, A44100HzStereoSourceComesOutAt511Over512OfEverySample) {
  const std::string audio = test::RandomBytes(80 * kFrameBytes, 21);
  const auto [left, right] = ConvertForCd(GetParam(), Header(44100, 2), audio);

  const std::vector<int16_t> sourceLeft = ModuleSamples(audio, 0), sourceRight = ModuleSamples(audio, 1);
  ASSERT_EQ(left.size(), sourceLeft.size());  // to the last sample
  for (size_t j = 0; j < left.size(); ++j) {
    const long long weight = j < 512 ? static_cast<long long>(j) : 511;
    ASSERT_EQ(left[j], CeilDiv512(weight * std::max<int>(sourceLeft[j], -32767))) << "left " << j;
    ASSERT_EQ(right[j], CeilDiv512(weight * std::max<int>(sourceRight[j], -32767))) << "right " << j;
  }
  // The data size is the sum of what the blocks and the flush handed on.
  EXPECT_EQ(left, ModelOutput(sourceLeft, 44100));
  EXPECT_EQ(right, ModelOutput(sourceRight, 44100));
}

TEST_P(ResampleJob, A22050HzMonoSourceInterpolatesTheMidpoints) {
  const std::string audio = test::RandomBytes(40 * kFrameBytes, 22);
  const auto [left, right] = ConvertForCd(GetParam(), Header(22050, 1), audio);
  EXPECT_EQ(left, right);

  // v runs through each source sample and then the midpoint to the next one;
  // the last output lies halfway past the last sample, into silence.
  const std::vector<int16_t> source = ModuleSamples(audio, 0);
  ASSERT_EQ(left.size(), 2 * source.size());
  for (size_t t = 0; t < left.size(); ++t) {
    const int a = source[t / 2];
    const int next = t / 2 + 1 < source.size() ? source[t / 2 + 1] : 0;
    const int v = t % 2 == 0 ? a : static_cast<int>(std::ceil((a + next) / 2.0));
    const long long weight = t < 512 ? static_cast<long long>(t) : 511;
    ASSERT_EQ(left[t], CeilDiv512(weight * v)) << t;
  }
  EXPECT_EQ(left, ModelOutput(source, 22050));
}

INSTANTIATE_TEST_SUITE_P(Containers, ResampleJob, ::testing::Values(Container{"ra", false}, Container{"rm", true}),
                         [](const ::testing::TestParamInfo<Container>& test) { return test.param.name; });

// Two minutes of mono at each rate the codecs use, with the equalizer off
// and on: the output lasts as long as the source, to within one source
// sample, in the file and in what is handed to the device.
struct DurationCase {
  const char* name;
  uint16_t rate;
  bool equalizer;
};
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class ResampleDuration : public ::testing::TestWithParam<DurationCase> {
 protected:
  void TearDown() override { test::StoreEqualizer(50, kBands, false); }
  static constexpr int kBands[kBandCount] = {70, 40, 45, 60, 55, 50, 65, 55, 60, 45};
};

TEST_P(ResampleDuration, TheOutputLastsAsLongAsTheSourceInAFileAndInPlayback) {
  const DurationCase& c = GetParam();
  test::StoreEqualizer(55, kBands, c.equalizer);
  const size_t frames = c.rate / 5;  // 600 samples a frame: two minutes
  const long long sourceSamples = static_cast<long long>(frames * kFrameBytes);
  const std::string source = test::RaFile(Header(c.rate, 1), test::RandomBytes(frames * kFrameBytes, c.rate));
  // Within one source sample: |outputs * rate - samples * 44100| <= 44100.
  const auto expectSameLength = [&](uint64_t bytes, const char* what) {
    EXPECT_EQ(bytes % 4, 0u) << what;
    const long long outputs = static_cast<long long>(bytes / 4);
    EXPECT_LE(std::llabs(outputs * c.rate - sourceSamples * 44100), 44100) << what << ": " << outputs << " outputs";
  };

  const std::string wav = test::ConvertForCdInProcess("long", source);
  ASSERT_GE(wav.size(), 44u);
  const uint32_t dataBytes = Le32(wav, 40);
  ASSERT_LE(44u + dataBytes, wav.size());
  expectSameLength(dataBytes, "file");

  test::RecordingWaveOut device;
  test::FrontEndRecord record;
  ASSERT_TRUE(test::RunJob(test::WriteFixture("long-play", source), "", OutputSink::Playback, OutputMode::ResampleForCD,
                           record));
  ASSERT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);
  expectSameLength(test::FrontEnd().jobResult.dataBytes, "playback");
  EXPECT_EQ(test::FrontEnd().jobResult.dataBytes, dataBytes);
  // The device plays the same samples, to the last.
  const std::string played = device.Record().played;
  EXPECT_EQ(played.size(), dataBytes);
  EXPECT_TRUE(played == wav.substr(44, played.size())) << "playback differs from the file";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ResampleDuration,
    ::testing::Values(DurationCase{"At8000", 8000, false}, DurationCase{"At8000Eq", 8000, true},
                      DurationCase{"At11025", 11025, false}, DurationCase{"At11025Eq", 11025, true},
                      DurationCase{"At22050", 22050, false}, DurationCase{"At22050Eq", 22050, true},
                      DurationCase{"At48000", 48000, false}, DurationCase{"At48000Eq", 48000, true}),
    [](const ::testing::TestParamInfo<DurationCase>& test) { return test.param.name; });

// A stop keeps what was converted up to it, with its ending: the file holds
// exactly the resampler's output for the frames decoded before the stop,
// the end of that stretch included.
TEST(ResampleJobStop, AStoppedFileEndsWithWhatWasConvertedAndItsTail) {
  test::FrontEnd().equalizer.enabled = false;
  const std::string audio = test::RandomBytes(400 * kFrameBytes, 23);
  const std::string destination = test::ScratchDir() + "/stopped.wav";
  test::FrontEndRecord stopping;
  stopping.stopAtPosition = 50;
  ASSERT_TRUE(test::RunJob(test::WriteFixture("stopping.ra", test::RaFile(Header(8000, 1), audio)), destination,
                           OutputSink::FileQuiet, OutputMode::ResampleForCD, stopping));
  ASSERT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  const std::string wav = test::ReadWholeFile(destination);
  ASSERT_GE(wav.size(), 44u);
  const uint32_t data = Le32(wav, 40);
  ASSERT_LE(44u + data, wav.size());
  std::vector<int16_t> kept;
  for (uint32_t at = 44; at + 4 <= 44 + data; at += 4) kept.push_back(Le16(wav, at));

  // The model fed frame by frame, ended after each frame in turn.
  const std::vector<int16_t> source = ModuleSamples(audio, 0);
  test::ReferenceResampler model(8000);
  const test::ReferenceCurve off;
  std::vector<int16_t> produced;
  size_t framesKept = 0;
  for (size_t frame = 0; frame < 400 && framesKept == 0; ++frame) {
    const std::vector<int16_t> call(source.begin() + frame * kFrameBytes, source.begin() + (frame + 1) * kFrameBytes);
    const std::vector<int16_t> part = model.Call(call, off);
    produced.insert(produced.end(), part.begin(), part.end());
    if (produced.size() > kept.size()) break;
    test::ReferenceResampler ended = model;
    std::vector<int16_t> whole = produced;
    const std::vector<int16_t> last = ended.Finish(off);
    whole.insert(whole.end(), last.begin(), last.end());
    if (whole == kept) framesKept = frame + 1;
  }
  ASSERT_GT(framesKept, 0u) << "the file is not the output of any number of frames, ended";
  EXPECT_LT(framesKept, 400u);
  EXPECT_EQ(static_cast<long long>(kept.size()),
            (static_cast<long long>(framesKept * kFrameBytes) * 44100 + 7999) / 8000);
}

}  // namespace
}  // namespace tonvert
