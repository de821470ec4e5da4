// The playback sink against the recording double of the wave output layer,
// and two sinks on two ALSA PCMs at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <thread>

#include "core/error_code.h"
#include "platform/thread.h"
#include "platform/wave_out.h"
#include "sinks/playback.h"
#include "tests/support/alsa_capture.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/sink_calls.h"
#include "tests/support/test_paths.h"
#include "tests/support/wave_out_double.h"

namespace tonvert {
namespace {

using test::Format;
using test::RecordingWaveOut;
using test::WaveOutRecord;

constexpr uint32_t kPlayBufferBytes = 1048576;
// Long enough for a wrongly returning call to show itself; a slow machine
// can only make a test miss a fault, never fail a correct sink.
constexpr int kSettleMilliseconds = 50;

const PcmFormat kMono8000 = Format(1, 8000, 16);  // threshold 4000 bytes

void ExpectClean(const WaveOutRecord& record) {
  EXPECT_TRUE(record.violations.empty()) << record.violations.front();
  EXPECT_FALSE(record.open);
  EXPECT_EQ(record.queued, 0);
  EXPECT_LE(record.mostQueued, 2);
}

const uint8_t* Bytes(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

class PlaybackSinkTest : public ::testing::Test {
 protected:
  RecordingWaveOut device;
  PlaybackSink sink;
};

// Blocks of 3000 bytes at a threshold of 4000: buffers go out after blocks 2,
// 4 and 6; block 5 waits until the first is done; block 7 stays below the
// threshold and is not played.
TEST_F(PlaybackSinkTest, SubmitsAfterBlocksTwoFourAndSixAndWaitsForTheFirstAtTheFifth) {
  const std::string audio = test::RandomBytes(7 * 3000, 1);
  device.AllowDone(0);
  ErrorCode returned = -1;
  std::thread worker([&] {
    returned = [&] {
      if (const ErrorCode code = sink.Open(kMono8000, "default")) return code;
      for (uint32_t k = 1; k <= 7; ++k) {
        device.Mark("block", k);
        if (const ErrorCode code = sink.Write(Bytes(audio) + (k - 1) * 3000, 3000)) return code;
        device.Mark("returned", k);
      }
      return sink.Close();
    }();
  });

  auto reached = [](const char* what, uint32_t k) {
    return [=](const WaveOutRecord& r) { return r.IndexOf(what, k) >= 0; };
  };
  ASSERT_TRUE(device.WaitFor(reached("block", 5)));
  platform::SleepMilliseconds(kSettleMilliseconds);
  WaveOutRecord record = device.Record();
  EXPECT_EQ(record.IndexOf("returned", 5), -1) << "block 5 did not wait for the first buffer";
  EXPECT_EQ(record.Count("write"), 2);

  device.AllowDone(1);
  ASSERT_TRUE(device.WaitFor(reached("block", 7)));
  platform::SleepMilliseconds(kSettleMilliseconds);
  EXPECT_EQ(device.Record().IndexOf("returned", 7), -1) << "block 7 did not wait with two buffers queued";
  device.AllowDone(-1);
  worker.join();
  EXPECT_EQ(returned, kNoError);

  record = device.Record();
  std::vector<std::string> order;
  for (const auto& e : record.events) {
    if (e.what == "block" || e.what == "write" || e.what == "close") {
      order.push_back(e.what + (e.what == "block" ? std::to_string(e.value) : ""));
    }
  }
  const std::vector<std::string> expected = {"block1", "block2", "write", "block3", "block4", "write",
                                             "block5", "block6", "write", "block7", "close"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(record.writeLengths, (std::vector<uint32_t>{6000, 6000, 6000}));
  EXPECT_GT(record.IndexOf("done", 1), record.IndexOf("block", 5));
  EXPECT_LT(record.IndexOf("done", 1), record.IndexOf("returned", 5));
  EXPECT_EQ(record.mostQueued, 2);
  EXPECT_EQ(record.played, audio.substr(0, 6 * 3000));  // block 7 dropped
  ExpectClean(record);
}

// Opening asks whether there is a device, then opens the one named in the
// format of the stream; closing without audio drains and closes it.
TEST_F(PlaybackSinkTest, OpensTheNamedDeviceInTheFormatOfTheStream) {
  device.devices = 3;
  ASSERT_EQ(sink.Open(Format(2, 22050, 8), "speakers"), kNoError);
  EXPECT_TRUE(sink.IsOpen());
  EXPECT_EQ(sink.Close(), kNoError);
  EXPECT_FALSE(sink.IsOpen());
  const WaveOutRecord record = device.Record();
  std::vector<std::string> calls;
  for (const auto& e : record.events) calls.push_back(e.what);
  EXPECT_EQ(calls, (std::vector<std::string>{"numDevices", "open", "drain", "close"}));
  EXPECT_EQ(record.openedName, "speakers");
  EXPECT_EQ(record.format.formatTag, 1);
  EXPECT_EQ(record.format.channels, 2);
  EXPECT_EQ(record.format.samplesPerSec, 22050u);
  EXPECT_EQ(record.format.avgBytesPerSec, 44100u);
  EXPECT_EQ(record.format.blockAlign, 2);
  EXPECT_EQ(record.format.bitsPerSample, 8);
  ExpectClean(record);
  EXPECT_EQ(sink.Close(), kNoError);  // closed: nothing more happens
  EXPECT_EQ(device.Record().Count("close"), 1);
}

struct OpenFailure {
  const char* name;
  uint32_t devices;
  int refuseOpenWith;
  const char* lastCall;
};

std::ostream& operator<<(std::ostream& out, const OpenFailure& c) { return out << c.name; }

class PlaybackOpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(PlaybackOpenFailureTest, Returns109WithTheReasonAndLeavesNothingOpen) {
  const OpenFailure& c = GetParam();
  RecordingWaveOut device;
  device.devices = c.devices;
  device.refuseOpenWith = c.refuseOpenWith;
  PlaybackSink sink;
  EXPECT_EQ(sink.Open(kMono8000, "default"), kErrOpenDevice);
  EXPECT_FALSE(sink.IsOpen());
  EXPECT_TRUE(sink.DeviceFailed());
  EXPECT_EQ(sink.LastErrno(), c.refuseOpenWith);
  EXPECT_EQ(sink.Close(), kNoError);  // the job's error path: nothing to close
  const WaveOutRecord record = device.Record();
  EXPECT_EQ(record.events.back().what, c.lastCall);
  EXPECT_EQ(record.Count("close"), 0);
  ExpectClean(record);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackOpenFailureTest,
                         ::testing::Values(OpenFailure{"NoDevice", 0, 0, "numDevices"},
                                           OpenFailure{"OpenRefused", 1, ENOENT, "open"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Writes `audio` in blocks of `size` bytes; returns the first code that
// fails, with the device closed afterwards as the job's error path does.
ErrorCode PlayBlocks(PlaybackSink& sink, const std::string& audio, uint32_t size, const PcmFormat& format) {
  const ErrorCode code = [&] {
    if (const ErrorCode opened = sink.Open(format, "default")) return opened;
    for (size_t at = 0; at < audio.size(); at += size) {
      if (const ErrorCode written = sink.Write(Bytes(audio) + at, size)) return written;
    }
    return ErrorCode{kNoError};
  }();
  sink.Close();
  return code;
}

// The third buffer is refused: kErrPlaySound with the OS's reason, the two
// before it still play to their end and the device is closed.
TEST_F(PlaybackSinkTest, ARefusedBufferReturns110AndTheBuffersBeforeItStillPlay) {
  device.failWriteAt = 3;
  device.AllowDone(1);  // the second buffer is still held when the third is refused
  const std::string audio = test::RandomBytes(6 * 4000, 3);
  ErrorCode code = -1;
  std::thread worker([&] { code = PlayBlocks(sink, audio, 4000, kMono8000); });
  ASSERT_TRUE(device.WaitFor([](const WaveOutRecord& r) { return r.Count("refused") == 1; }));
  device.AllowDone(-1);
  worker.join();
  EXPECT_EQ(code, kErrPlaySound);
  EXPECT_TRUE(sink.DeviceFailed());
  EXPECT_EQ(sink.LastErrno(), EIO);
  const WaveOutRecord record = device.Record();
  EXPECT_EQ(record.Count("write"), 2);
  EXPECT_EQ(record.played, audio.substr(0, 2 * 4000));
  EXPECT_EQ(record.Count("close"), 1);
  ExpectClean(record);
}

// One of two streams played at once: its device, its bytes, how it ends.
struct Stream {
  const char* device;
  std::string audio;
  StreamEnd end;
};

// Plays both streams on two sinks of their own at once, their blocks of 3000
// bytes interleaved, then ends and closes both.
void PlayAtOnce(const Stream& a, const Stream& b) {
  const Stream* streams[2] = {&a, &b};
  PlaybackSink sinks[2];
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sinks[i].Open(kMono8000, streams[i]->device), kNoError);
  for (uint32_t at = 0; at < a.audio.size(); at += 3000) {
    for (int i = 0; i < 2; ++i) EXPECT_EQ(sinks[i].Write(Bytes(streams[i]->audio) + at, 3000), kNoError);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sinks[i].Finish(streams[i]->end), kNoError);
    EXPECT_EQ(sinks[i].DataBytes(), streams[i]->audio.size());
  }
  for (PlaybackSink& sink : sinks) EXPECT_EQ(sink.Close(), kNoError);
}

// Two sinks on two devices at once: each device gets its own stream, and
// only the whole one its last part below the threshold; the stopped one
// drops it.
TEST_F(PlaybackSinkTest, TwoSinksPlayTheirOwnStreamsAndOnlyAWholeOneItsRemainder) {
  const Stream whole{"one", test::RandomBytes(5 * 3000, 7), StreamEnd::Whole};
  const Stream stopped{"two", test::RandomBytes(5 * 3000, 8), StreamEnd::Stopped};
  PlayAtOnce(whole, stopped);
  const WaveOutRecord record = device.Record();
  EXPECT_TRUE(record.playedOn.at("one") == whole.audio);
  EXPECT_TRUE(record.playedOn.at("two") == stopped.audio.substr(0, 4 * 3000));
  EXPECT_EQ(record.Count("close"), 2);
  ExpectClean(record);
}

// A block larger than a play buffer is split across buffers of whole frames,
// none longer than 1 MiB, and reaches the device whole and in order.
TEST_F(PlaybackSinkTest, SplitsABlockLargerThanAPlayBuffer) {
  const PcmFormat cd = Format(2, 44100, 16);  // threshold 44100
  const std::string small = test::RandomBytes(1002, 4);
  const std::string large = test::RandomBytes(2 * kPlayBufferBytes + 500000, 5);
  ASSERT_EQ(sink.Open(cd, "default"), kNoError);
  EXPECT_EQ(test::Write(sink, small), kNoError);
  EXPECT_EQ(test::Write(sink, large), kNoError);
  EXPECT_EQ(sink.Close(), kNoError);
  const WaveOutRecord record = device.Record();
  const uint32_t firstRoom = (kPlayBufferBytes - 1002) / 4 * 4;
  ASSERT_EQ(record.writeLengths.size(), 3u);
  EXPECT_EQ(record.writeLengths[0], 1002 + firstRoom);
  EXPECT_EQ(record.writeLengths[1], kPlayBufferBytes);
  EXPECT_EQ(record.played, small + large);
  ExpectClean(record);
}

// A sink opened again starts with nothing gathered, whatever the stream
// before it left.
TEST_F(PlaybackSinkTest, OpenedAgainItForgetsWhatTheStreamBeforeGathered) {
  const std::string audio = test::RandomBytes(3000, 6);
  for (int stream = 0; stream < 2; ++stream) {
    ASSERT_EQ(sink.Open(kMono8000, "default"), kNoError);
    EXPECT_EQ(test::Write(sink, audio), kNoError);
    sink.Close();
  }
  const WaveOutRecord record = device.Record();
  EXPECT_EQ(record.Count("write"), 0);
  EXPECT_EQ(record.Count("close"), 2);
  ExpectClean(record);
}

// A sink that goes while its device is open lets the device play what it
// was handed, then closes it.
TEST_F(PlaybackSinkTest, ASinkThatGoesClosesItsDevice) {
  const std::string audio = test::RandomBytes(4000, 9);
  {
    PlaybackSink going;
    ASSERT_EQ(going.Open(kMono8000, "default"), kNoError);
    EXPECT_EQ(test::Write(going, audio), kNoError);
  }
  const WaveOutRecord record = device.Record();
  EXPECT_EQ(record.Count("drain"), 1);
  EXPECT_EQ(record.Count("close"), 1);
  EXPECT_EQ(record.played, audio);
  ExpectClean(record);
}

TEST_F(PlaybackSinkTest, AWriteWithNoDeviceOpenReturns110) {
  const uint8_t block[4] = {1, 2, 3, 4};
  EXPECT_EQ(sink.Write(block, 4), kErrPlaySound);
  EXPECT_TRUE(sink.DeviceFailed());
  EXPECT_TRUE(device.Record().events.empty());
}

// Two sinks on two PCMs of the ALSA backend: each PCM gets its own stream
// whole, nothing of the other's.
TEST(PlaybackSinkOnAlsa, TwoSinksPlayToTwoPcmsAtOnce) {
  test::AlsaCapture capture;  // before anything calls ALSA
  const std::string secondPath = test::ScratchDir() + "/second.raw";
  test::WriteWholeFile(capture.configPath(), test::ReadWholeFile(capture.configPath()) +
                                                 "pcm.second {\n  type file\n  slave.pcm { type null }\n  file \"" +
                                                 secondPath + "\"\n  format \"raw\"\n}\n");
  const Stream first{test::AlsaCapture::kPcmName, test::RandomBytes(9 * 3000, 10), StreamEnd::Whole};
  const Stream second{"second", test::RandomBytes(9 * 3000, 11), StreamEnd::Whole};
  PlayAtOnce(first, second);
  EXPECT_EQ(platform::AlsaOpenDeviceCount(), 0);
  EXPECT_TRUE(capture.Captured() == first.audio) << capture.Captured().size();
  EXPECT_TRUE(test::ReadWholeFile(secondPath) == second.audio) << test::ReadWholeFile(secondPath).size();
}

}  // namespace
}  // namespace tonvert
