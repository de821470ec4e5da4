// The playback sink on the ALSA backend, playing into ALSA's file plugin.
#include <gtest/gtest.h>

#include <ostream>

#include "core/error_code.h"
#include "platform/wave_out.h"
#include "sinks/playback.h"
#include "tests/support/alsa_capture.h"
#include "tests/support/fault_injection.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/sink_calls.h"

namespace tonvert {
namespace {

using test::AlsaCapture;
using test::Format;
using test::Write;

class AlsaPlaybackTest : public ::testing::Test {
 protected:
  explicit AlsaPlaybackTest(const char* fileFormat = "raw") : capture(fileFormat) {}
  void SetUp() override {
    test::FrontEnd().playbackDevice = AlsaCapture::kPcmName;
    descriptors = test::OpenDescriptorCount();
  }
  void ExpectNothingOpen() {
    EXPECT_FALSE(sink.IsOpen());
    EXPECT_EQ(platform::AlsaOpenDeviceCount(), 0);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
  }
  AlsaCapture capture;  // before anything calls ALSA
  PlaybackSink sink;
  int descriptors = 0;
};

struct FormatCase {
  const char* name;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
};

// GoogleTest prints this name for a failing case instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << c.name; }

class AlsaFormatTest : public AlsaPlaybackTest, public ::testing::WithParamInterface<FormatCase> {
 protected:
  // A WAV capture, because its header records the format the device received, which raw bytes
  // cannot show.
  AlsaFormatTest() : AlsaPlaybackTest("wav") {}
};

// Six blocks of a quarter second each reach the device as written, in the
// format asked for; a last block below the threshold does not.
TEST_P(AlsaFormatTest, TheBytesWrittenReachTheDeviceInTheFormatAskedFor) {
  const FormatCase& c = GetParam();
  const PcmFormat format = Format(c.channels, c.rate, c.bits);
  const uint32_t quarter = format.nAvgBytesPerSec / 4 / format.nBlockAlign * format.nBlockAlign;
  const std::string audio = test::RandomBytes(6 * quarter, 11);
  ASSERT_EQ(sink.Open(format, test::FrontEnd().playbackDevice.c_str()), kNoError);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Write(sink, audio.substr(k * quarter, quarter)), kNoError);
  EXPECT_EQ(Write(sink, test::RandomBytes(quarter / 2 / format.nBlockAlign * format.nBlockAlign, 12)), kNoError);
  sink.Close();
  ExpectNothingOpen();

  const std::string file = capture.Captured();
  ASSERT_GE(file.size(), 44u);
  EXPECT_EQ(test::Le16At(file, 22), c.channels);
  EXPECT_EQ(test::Le32At(file, 24), c.rate);
  EXPECT_EQ(test::Le16At(file, 34), c.bits);
  EXPECT_TRUE(file.substr(44) == audio) << "captured " << file.size() - 44 << " of " << audio.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Cases, AlsaFormatTest,
                         ::testing::Values(FormatCase{"Mono16At8000", 1, 8000, 16},
                                           FormatCase{"Mono8At11025", 1, 11025, 8},
                                           FormatCase{"Stereo16At44100", 2, 44100, 16},
                                           FormatCase{"Stereo8At22050", 2, 22050, 8}),
                         [](const auto& test) { return std::string(test.param.name); });

// Buffers that end inside a frame still reach the device byte for byte.
TEST_F(AlsaPlaybackTest, ABufferEndingInsideAFrameLosesNothing) {
  const PcmFormat format = Format(2, 8000, 16);  // threshold 8000 bytes, frames of 4
  const std::string audio = test::RandomBytes(3 * 8002, 13);
  ASSERT_EQ(sink.Open(format, test::FrontEnd().playbackDevice.c_str()), kNoError);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Write(sink, audio.substr(k * 8002, 8002)), kNoError);
  sink.Close();
  const std::string captured = capture.Captured();
  EXPECT_TRUE(captured == audio.substr(0, 24004)) << captured.size();
}

struct RefusedOpen {
  const char* name;
  const char* device;
  uint16_t bits;
};

std::ostream& operator<<(std::ostream& out, const RefusedOpen& c) { return out << c.name; }

class AlsaRefusedOpenTest : public AlsaPlaybackTest, public ::testing::WithParamInterface<RefusedOpen> {};

TEST_P(AlsaRefusedOpenTest, Returns109AndLeavesNothingOpen) {
  test::FrontEnd().playbackDevice = GetParam().device;
  EXPECT_EQ(sink.Open(Format(1, 8000, GetParam().bits), test::FrontEnd().playbackDevice.c_str()), kErrOpenDevice);
  sink.Close();
  ExpectNothingOpen();
}

INSTANTIATE_TEST_SUITE_P(Cases, AlsaRefusedOpenTest,
                         ::testing::Values(RefusedOpen{"PcmThatDoesNotExist", "tonvert_no_such_pcm", 16},
                                           RefusedOpen{"TwentyFourBits", AlsaCapture::kPcmName, 24},
                                           RefusedOpen{"TwelveBits", AlsaCapture::kPcmName, 12}),
                         [](const auto& test) { return std::string(test.param.name); });

// Device calls in order: numDevices 1, open 2, then a write of each buffer,
// and the drain at the close.
TEST_F(AlsaPlaybackTest, ARefusedWriteReturns110AndClosesThePcm) {
  platform::ArmFault(platform::FaultKind::Device, 3);  // the first write
  ASSERT_EQ(sink.Open(Format(1, 8000, 16), test::FrontEnd().playbackDevice.c_str()), kNoError);
  EXPECT_EQ(Write(sink, test::RandomBytes(4000, 14)), kErrPlaySound);
  sink.Close();
  platform::DisarmFaults();
  ExpectNothingOpen();
  EXPECT_EQ(capture.Captured(), "");
}

TEST_F(AlsaPlaybackTest, AFailedOpenReturns109) {
  for (uint64_t call = 1; call <= 2; ++call) {
    platform::ArmFault(platform::FaultKind::Device, call);
    EXPECT_EQ(sink.Open(Format(1, 8000, 16), test::FrontEnd().playbackDevice.c_str()), kErrOpenDevice)
        << "device call " << call;
    EXPECT_EQ(platform::FaultCallCount(platform::FaultKind::Device), call);
    sink.Close();
    ExpectNothingOpen();
  }
  platform::DisarmFaults();
}

// A drain that fails before the PCM has played what it holds: kErrPlaySound,
// and the close drops the buffers held and closes the PCM all the same.
TEST_F(AlsaPlaybackTest, AFailedDrainReturns110AndClosesThePcm) {
  platform::ArmFault(platform::FaultKind::Device, 5);  // the drain, after two writes
  ASSERT_EQ(sink.Open(Format(1, 8000, 16), test::FrontEnd().playbackDevice.c_str()), kNoError);
  const std::string audio = test::RandomBytes(8000, 15);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(Write(sink, audio.substr(k * 4000, 4000)), kNoError);
  EXPECT_EQ(sink.Close(), kErrPlaySound);
  EXPECT_EQ(platform::FaultCallCount(platform::FaultKind::Device), 5u);
  platform::DisarmFaults();
  EXPECT_TRUE(sink.DeviceFailed());
  ExpectNothingOpen();
  const std::string captured = capture.Captured();
  EXPECT_TRUE(audio.compare(0, captured.size(), captured) == 0) << captured.size();
}

// Without a sound card, a PCM that the configuration defines still counts as
// a device; one that cannot be opened does not.
TEST_F(AlsaPlaybackTest, ThePcmOfTheConfigurationCountsAsADevice) {
  const platform::WaveOutBackend& alsa = platform::AlsaWaveOut();
  EXPECT_GE(alsa.numDevices(AlsaCapture::kPcmName, nullptr), 1u);
  // With a card present the count is positive even for an unknown name, so zero cannot be expected
  // there.
  if (alsa.numDevices("tonvert_no_such_pcm", nullptr) > 0) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_EQ(alsa.numDevices("tonvert_no_such_pcm", nullptr), 0u);
}

}  // namespace
}  // namespace tonvert
