// Whole Playback jobs: what reaches the device, compared with what a file
// conversion of the same source writes, and how a job ends on the device.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

#include "engine/conversion_job.h"
#include "platform/wave_out.h"
#include "tests/support/alsa_capture.h"
#include "tests/support/fault_injection.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"
#include "tests/support/wave_out_double.h"

namespace tonvert {
namespace {

using test::AlsaCapture;
using test::FrontEndRecord;

constexpr size_t kFrame = 20;

// 16-bit mono at 8000 Hz for ra32test.so: each 20-byte frame decodes to 40
// bytes, so `frames` frames last frames / 400 seconds.
test::RaHeader Header() {
  test::RaHeader header;
  header.flavor = 3;
  header.title = "Song";
  return header;
}

std::string RaSource(size_t frames) { return test::RaFile(Header(), test::RandomBytes(frames * kFrame, 21)); }

std::string RmSource(size_t frames) {
  return test::RmFile()
      .Rmf()
      .Prop()
      .Cont("Song", "", "")
      .AudioMdpr(0, Header())
      .Data(test::FramesToPackets(0, test::RandomBytes(frames * kFrame, 21), kFrame))
      .str();
}

class PlaybackJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.loaded());
    test::FrontEnd().playbackDevice = AlsaCapture::kPcmName;
    descriptors = test::OpenDescriptorCount();
  }
  void ExpectNothingLeftOpen() {
    EXPECT_EQ(platform::AlsaOpenDeviceCount(), 0);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    EXPECT_EQ(module.Counts().freeDecoder, 1u);
  }
  // The data chunk of a FileQuiet conversion of `source` in `mode`.
  std::string ConvertedData(const std::string& source, OutputMode mode) {
    FrontEndRecord convert;
    const std::string wav = test::ScratchDir() + "/converted.wav";
    EXPECT_TRUE(test::RunJob(source, wav, OutputSink::FileQuiet, mode, convert));
    const std::string file = test::ReadWholeFile(wav);
    return file.size() < 44 ? "" : file.substr(44, test::Le32At(file, 40));
  }

  AlsaCapture capture;  // before anything calls ALSA
  test::HeldTestModule module;
  FrontEndRecord record;
  int descriptors = 0;
};

struct ModeCase {
  const char* name;
  std::string (*source)(size_t frames);
  OutputMode mode;
  uint32_t threshold;  // a quarter second of the output
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c) { return out << c.name; }

class PlaybackJobModeTest : public PlaybackJobTest, public ::testing::WithParamInterface<ModeCase> {};

// The device receives what the conversion writes, the last part below a
// quarter second included.
TEST_P(PlaybackJobModeTest, TheDeviceGetsTheWholeConversion) {
  const ModeCase& c = GetParam();
  const std::string source = test::WriteFixture("in", c.source(1210));  // just over 3 s
  const std::string converted = ConvertedData(source, c.mode);
  ASSERT_GT(converted.size(), 8u * c.threshold);  // several buffers

  ASSERT_TRUE(test::RunJob(source, "", OutputSink::Playback, c.mode, record));
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);
  const std::string played = capture.Captured();
  ASSERT_NE(converted.size() % c.threshold, 0u) << "the case needs a last part below the threshold";
  EXPECT_TRUE(played == converted) << "played " << played.size() << " of " << converted.size() << " bytes";
  EXPECT_EQ(module.Counts().initDecoder, 2u);  // the conversion's and the playback's
  EXPECT_EQ(module.Counts().freeDecoder, 2u);
  EXPECT_EQ(platform::AlsaOpenDeviceCount(), 0);
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackJobModeTest,
                         ::testing::Values(ModeCase{"RaOriginal", RaSource, OutputMode::UseOriginal, 4000},
                                           ModeCase{"RaStereo", RaSource, OutputMode::MakeStereo, 8000},
                                           ModeCase{"RaCd", RaSource, OutputMode::ResampleForCD, 44100},
                                           ModeCase{"RmOriginal", RmSource, OutputMode::UseOriginal, 4000}),
                         [](const auto& test) { return std::string(test.param.name); });

// No device, or one that refuses the format: kErrOpenDevice before anything is decoded.
TEST_F(PlaybackJobTest, NoDeviceIs109BeforeAnythingIsDecoded) {
  test::FrontEnd().playbackDevice = "tonvert_no_such_pcm";
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", RaSource(400)), "", OutputSink::Playback,
                           OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, kErrOpenDevice);
  EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Device);
  EXPECT_EQ(test::FrontEnd().jobResult.systemError, ENOENT);  // ALSA's reason: no such PCM
  EXPECT_EQ(module.Counts().decode, 0u);
  ExpectNothingLeftOpen();
}

TEST_F(PlaybackJobTest, ARefusedBufferIs110AndTheJobEndsCleanly) {
  platform::ArmFault(platform::FaultKind::Device, 4);  // the second write
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", RaSource(1200)), "", OutputSink::Playback,
                           OutputMode::UseOriginal, record));
  platform::DisarmFaults();
  EXPECT_EQ(test::FrontEnd().lastError, kErrPlaySound);
  EXPECT_EQ(record.positions.back(), 0);
  EXPECT_EQ(capture.Captured().size(), 4000u);  // the first buffer played
  ExpectNothingLeftOpen();
}

// A device that fails while it plays out the last buffers did not play the
// file: the job fails with kErrPlaySound, with everything closed, and is not reported as
// a success.
TEST_F(PlaybackJobTest, ADeviceThatFailsWhileItDrainsFailsTheJob) {
  test::RecordingWaveOut device;
  device.drainFails = true;
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", RaSource(1200)), "", OutputSink::Playback,
                           OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Failed);
  EXPECT_EQ(test::FrontEnd().jobResult.code, kErrPlaySound);
  EXPECT_EQ(test::FrontEnd().lastError, kErrPlaySound);
  EXPECT_TRUE(record.notices.empty());
  const test::WaveOutRecord r = device.Record();
  EXPECT_TRUE(r.violations.empty()) << r.violations.front();
  EXPECT_EQ(r.Count("close"), 1);
  ExpectNothingLeftOpen();
}

// A stop while the device holds two buffers: the job ends at its next group,
// and every buffer handed over plays to its end before the device closes.
TEST_F(PlaybackJobTest, AStopLetsTheQueuedBuffersFinishBeforeTheDeviceCloses) {
  test::RecordingWaveOut device;
  device.AllowDone(0);
  const std::string audio = test::RandomBytes(1200 * kFrame, 22);
  const std::string source = test::WriteFixture("in.ra", test::RaFile(Header(), audio));
  test::FrontEnd().lastError = kErrNoRealAudioStream;  // the job before's: not this one's
  test::SetJobMode(OutputMode::UseOriginal);
  ASSERT_TRUE(test::StartJob(source.c_str(), "", record, OutputSink::Playback));
  ASSERT_TRUE(device.WaitFor([](const test::WaveOutRecord& r) { return r.Count("write") == 2; }));
  test::RequestStop();
  device.AllowDone(-1);
  ASSERT_TRUE(test::WaitForJobEnd());

  EXPECT_EQ(test::FrontEnd().lastError, kNoError);
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  const test::WaveOutRecord r = device.Record();
  EXPECT_TRUE(r.violations.empty()) << r.violations.front();
  EXPECT_GE(r.Count("write"), 2);
  EXPECT_EQ(r.Count("done"), r.Count("write"));
  EXPECT_GT(r.IndexOf("close"), r.IndexOf("done", static_cast<uint32_t>(r.Count("done"))));
  EXPECT_FALSE(r.open);
  EXPECT_LE(r.mostQueued, 2);
  const std::string whole = test::TestModuleOutput16Mono(audio, kFrame);
  EXPECT_LT(r.played.size(), whole.size() / 2);  // the stop ended the job early
  EXPECT_TRUE(r.played == whole.substr(0, r.played.size()));
  ExpectNothingLeftOpen();
}

}  // namespace
}  // namespace tonvert
