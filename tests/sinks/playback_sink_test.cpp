// The playback sink against the recording double of the wave output layer.
#include <gtest/gtest.h>

#include <ostream>
#include <thread>

#include "core/conversion_state.h"
#include "core/error_code.h"
#include "platform/thread.h"
#include "sinks/playback.h"
#include "tests/support/wave_out_double.h"
#include "tests/support/sink_calls.h"
#include "tests/support/fixture_writer.h"

namespace tonvert {
namespace {

using test::Format;
using test::Raised;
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
  EXPECT_EQ(record.prepared, 0);
  EXPECT_EQ(record.queued, 0);
  EXPECT_LE(record.mostQueued, 2);
  EXPECT_FALSE(PlaybackIsOpen());
}

class PlaybackSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPlayback(); }
  RecordingWaveOut device;
};

// Blocks of 3000 bytes at a threshold of 4000: buffers go out after blocks 2,
// 4 and 6; block 5 waits until the first is done; block 7 stays below the
// threshold and is not played.
TEST_F(PlaybackSinkTest, SubmitsAfterBlocksTwoFourAndSixAndWaitsForTheFirstAtTheFifth) {
  const std::string audio = test::RandomBytes(7 * 3000, 1);
  device.AllowDone(0);
  ErrorCode raised = -1;
  std::thread worker([&] {
    raised = Raised([&] {
      if (const ErrorCode code = OpenPlayback(kMono8000, "default")) return code;
      for (uint32_t k = 1; k <= 7; ++k) {
        device.Mark("block", k);
        if (const ErrorCode code = PlaybackWrite(reinterpret_cast<const uint8_t*>(audio.data()) + (k - 1) * 3000, 3000)) {
          return code;
        }
        device.Mark("returned", k);
      }
      return ErrorCode{ClosePlayback()};
    });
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
  EXPECT_EQ(raised, kNoError);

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

// Opening asks for the number of devices, tests the format on the last one,
// then opens it; closing without audio closes the device.
TEST_F(PlaybackSinkTest, OpensTheLastDeviceAfterAFormatTest) {
  device.devices = 3;
  ASSERT_EQ(OpenPlayback(Format(2, 22050, 8), "default"), kNoError);
  EXPECT_TRUE(PlaybackIsOpen());
  ClosePlayback();
  const WaveOutRecord record = device.Record();
  ASSERT_EQ(record.events.size(), 4u);
  EXPECT_EQ(record.events[0].what, "numDevices");
  EXPECT_EQ(record.events[1].what, "query");
  EXPECT_EQ(record.events[1].value, 2u);
  EXPECT_EQ(record.events[2].what, "open");
  EXPECT_EQ(record.events[2].value, 2u);
  EXPECT_EQ(record.events[3].what, "close");
  EXPECT_EQ(record.queryFlags, 0x00030007u);
  EXPECT_EQ(record.openFlags, 0x00030006u);
  EXPECT_EQ(record.format.formatTag, 1);
  EXPECT_EQ(record.format.channels, 2);
  EXPECT_EQ(record.format.samplesPerSec, 22050u);
  EXPECT_EQ(record.format.avgBytesPerSec, 44100u);
  EXPECT_EQ(record.format.blockAlign, 2);
  EXPECT_EQ(record.format.bitsPerSample, 8);
  ExpectClean(record);
  ClosePlayback();  // closed: nothing more happens
  EXPECT_EQ(device.Record().Count("close"), 1);
}

struct OpenFailure {
  const char* name;
  uint32_t devices;
  platform::WaveOutResult query;
  platform::WaveOutResult open;
  const char* lastCall;
};

std::ostream& operator<<(std::ostream& out, const OpenFailure& c) { return out << c.name; }

class PlaybackOpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(PlaybackOpenFailureTest, Raises109AndLeavesNothingOpen) {
  const OpenFailure& c = GetParam();
  RecordingWaveOut device;
  device.devices = c.devices;
  device.queryResult = c.query;
  device.openResult = c.open;
  ResetPlayback();
  EXPECT_EQ(Raised([] { return OpenPlayback(kMono8000, "default"); }), kErrOpenDevice);
  EXPECT_FALSE(PlaybackIsOpen());
  ClosePlayback();  // the job's error path: nothing to close
  const WaveOutRecord record = device.Record();
  EXPECT_EQ(record.events.back().what, c.lastCall);
  EXPECT_EQ(record.Count("close"), 0);
  ExpectClean(record);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackOpenFailureTest,
    ::testing::Values(OpenFailure{"NoDevice", 0, platform::kWaveOk, platform::kWaveOk, "numDevices"},
                      OpenFailure{"FormatRefused", 1, platform::kWaveErrBadFormat, platform::kWaveOk, "query"},
                      OpenFailure{"OpenRefused", 1, platform::kWaveOk, platform::kWaveErrBadDevice, "open"}),
    [](const auto& test) { return std::string(test.param.name); });

// Writes `blocks` blocks of `size` bytes of `audio` in order; returns the
// code raised, with the device closed afterwards as the job's error path does.
ErrorCode PlayBlocks(const std::string& audio, uint32_t size, const PcmFormat& format) {
  const ErrorCode code = Raised([&] {
    if (const ErrorCode opened = OpenPlayback(format, "default")) return opened;
    for (size_t at = 0; at < audio.size(); at += size) {
      if (const ErrorCode written = PlaybackWrite(reinterpret_cast<const uint8_t*>(audio.data()) + at, size)) {
        return written;
      }
    }
    return ErrorCode{kNoError};
  });
  ClosePlayback();
  return code;
}

TEST_F(PlaybackSinkTest, ReleasesAHeaderAgainWhileTheDeviceAnswersStillPlaying) {
  device.stillPlayingPerHeader = 3;
  const std::string audio = test::RandomBytes(10 * 4000, 2);
  EXPECT_EQ(PlayBlocks(audio, 4000, kMono8000), kNoError);
  const WaveOutRecord record = device.Record();
  EXPECT_EQ(record.Count("write"), 10);
  EXPECT_EQ(record.Count("unprepare"), 10);
  EXPECT_EQ(record.stillPlayingAnswers, 30);
  EXPECT_EQ(record.played, audio);
  ExpectClean(record);
}

struct RefusedBuffer {
  const char* name;
  int failPrepareAt;
  int failWriteAt;
};

std::ostream& operator<<(std::ostream& out, const RefusedBuffer& c) { return out << c.name; }

class PlaybackRefusedBufferTest : public ::testing::TestWithParam<RefusedBuffer> {};

// The third buffer is refused: kErrPlaySound, the two before it still play to their
// end, every header is released and the device is closed.
TEST_P(PlaybackRefusedBufferTest, Raises110AndClosesCleanly) {
  RecordingWaveOut device;
  device.failPrepareAt = GetParam().failPrepareAt;
  device.failWriteAt = GetParam().failWriteAt;
  device.AllowDone(1);  // the second buffer is still queued when the third is refused
  ResetPlayback();
  const std::string audio = test::RandomBytes(6 * 4000, 3);
  ErrorCode code = -1;
  std::thread worker([&] { code = PlayBlocks(audio, 4000, kMono8000); });
  ASSERT_TRUE(device.WaitFor([](const WaveOutRecord& r) {
    return r.Count("refused") + r.Count("prepare refused") == 1;
  }));
  device.AllowDone(-1);
  worker.join();
  EXPECT_EQ(code, kErrPlaySound);
  const WaveOutRecord record = device.Record();
  EXPECT_EQ(record.Count("write"), 2);
  EXPECT_EQ(record.played, audio.substr(0, 2 * 4000));
  EXPECT_EQ(record.Count("close"), 1);
  ExpectClean(record);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaybackRefusedBufferTest,
                         ::testing::Values(RefusedBuffer{"Prepare", 3, 0}, RefusedBuffer{"Write", 0, 3}),
                         [](const auto& test) { return std::string(test.param.name); });

// A block larger than a play buffer is split across buffers of whole frames,
// none longer than 1 MiB, and reaches the device whole and in order.
TEST_F(PlaybackSinkTest, SplitsABlockLargerThanAPlayBuffer) {
  const PcmFormat cd = Format(2, 44100, 16);  // threshold 44100
  const std::string small = test::RandomBytes(1002, 4);
  const std::string large = test::RandomBytes(2 * kPlayBufferBytes + 500000, 5);
  ASSERT_EQ(OpenPlayback(cd, "default"), kNoError);
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>(small.data()), static_cast<uint32_t>(small.size())), kNoError);
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>(large.data()), static_cast<uint32_t>(large.size())), kNoError);
  EXPECT_EQ(ClosePlayback(), kNoError);
  const WaveOutRecord record = device.Record();
  const uint32_t firstRoom = (kPlayBufferBytes - 1002) / 4 * 4;
  ASSERT_EQ(record.writeLengths.size(), 3u);
  EXPECT_EQ(record.writeLengths[0], 1002 + firstRoom);
  EXPECT_EQ(record.writeLengths[1], kPlayBufferBytes);
  EXPECT_EQ(record.played, small + large);
  ExpectClean(record);
}

// A job starts with nothing open and nothing gathered, whatever the job
// before it left.
TEST_F(PlaybackSinkTest, ResetForgetsWhatAnEarlierJobGathered) {
  const std::string audio = test::RandomBytes(3000, 6);
  ASSERT_EQ(OpenPlayback(kMono8000, "default"), kNoError);
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>(audio.data()), 3000), kNoError);
  ClosePlayback();
  ResetPlayback();
  ASSERT_EQ(OpenPlayback(kMono8000, "default"), kNoError);
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>(audio.data()), 3000), kNoError);
  ClosePlayback();
  const WaveOutRecord record = device.Record();
  EXPECT_EQ(record.Count("write"), 0);
  EXPECT_EQ(record.Count("close"), 2);
  ExpectClean(record);
}

TEST_F(PlaybackSinkTest, AWriteWithNoDeviceOpenRaises110) {
  const uint8_t block[4] = {1, 2, 3, 4};
  EXPECT_EQ(Raised([&] { return PlaybackWrite(block, 4); }), kErrPlaySound);
  EXPECT_TRUE(device.Record().events.empty());
}

}  // namespace
}  // namespace tonvert
