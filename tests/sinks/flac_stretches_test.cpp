// A FLAC stream encoded in stretches on several threads: one stream of
// frames numbered in order with right CRCs, a STREAMINFO for the whole, the
// samples and MD5 of the stream one encoder makes; and what a stop, a pipe
// and a failing file layer make of it. The frames are checked by a walk of
// this file's own, by libFLAC's decoder and by flac, metaflac and ffprobe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "sinks/flac_frames.h"
#include "sinks/flac_writer.h"
#include "tests/support/fault_injection.h"
#include "tests/support/flac_decode.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

PcmFormat Format(uint16_t channels, uint16_t bits, uint32_t rate) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return PcmFormat{1, channels, rate, rate * align, align, bits};
}

// Tones with a little noise, so that the encoder predicts (8-bit: unsigned).
std::string TonePcm(const PcmFormat& format, uint32_t frames) {
  std::string pcm;
  pcm.reserve(size_t{frames} * format.nBlockAlign);
  uint32_t noise = 12345;
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < format.nChannels; ++c) {
      noise = noise * 1103515245 + 12345;
      const double tone = std::sin(i * (0.01 + 0.003 * c)) * 0.6 + ((noise >> 16) % 200 - 100) / 3000.0;
      if (format.wBitsPerSample == 8) {
        pcm.push_back(static_cast<char>(128 + static_cast<int>(tone * 120)));
      } else {
        const int16_t sample = static_cast<int16_t>(tone * 30000);
        pcm.push_back(static_cast<char>(sample & 0xFF));
        pcm.push_back(static_cast<char>((sample >> 8) & 0xFF));
      }
    }
  }
  return pcm;
}

struct Encoding {
  int threads = 1;
  uint32_t stretchBlocks = 2;
  int level = 5;
};

struct Encoded {
  ErrorCode code = kNoError;  // the first failure of Begin, Encode or End
  int mostThreads = 0;        // the most encoder threads seen running
  bool outputFailed = false;
};

// Encodes `pcm` into `file` in odd pieces, stopping at the first failure.
Encoded EncodeInto(platform::File* file, const PcmFormat& format, const std::string& pcm, const Encoding& how) {
  Encoded result;
  FlacEncoder encoder(file, format, FlacTags{"title", "", "", ""}, how.level, how.threads, how.stretchBlocks);
  result.code = encoder.Begin();
  for (size_t at = 0; result.code == kNoError && at < pcm.size();) {
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(pcm.size() - at, 30001));
    result.code = encoder.Encode(reinterpret_cast<const uint8_t*>(pcm.data()) + at, piece);
    result.mostThreads = std::max(result.mostThreads, encoder.EncoderThreadsRunning());
    at += piece;
  }
  if (result.code == kNoError) result.code = encoder.End();
  result.outputFailed = encoder.OutputFailed();
  if (result.code != kNoError) encoder.Drop();
  return result;
}

// Encodes to the file `path`; returns its bytes.
std::string EncodeToFile(const std::string& path, const PcmFormat& format, const std::string& pcm, const Encoding& how,
                         Encoded* result = nullptr) {
  platform::File* file = platform::FileCreate(path.c_str());
  EXPECT_NE(file, nullptr);
  const Encoded encoded = EncodeInto(file, format, pcm, how);
  EXPECT_TRUE(platform::FileClose(file));
  if (result != nullptr) *result = encoded;
  return test::ReadWholeFile(path);
}

// The CRCs bit by bit, apart from the code's tables.
uint32_t BitwiseCrc(const std::string& bytes, size_t from, size_t to, uint32_t polynomial, int width) {
  uint32_t crc = 0;
  const uint32_t top = 1u << (width - 1), mask = (width == 32) ? ~0u : (1u << width) - 1;
  for (size_t i = from; i < to; ++i) {
    crc ^= uint32_t{static_cast<uint8_t>(bytes[i])} << (width - 8);
    for (int bit = 0; bit < 8; ++bit) crc = ((crc & top) ? (crc << 1) ^ polynomial : crc << 1) & mask;
  }
  return crc;
}

struct StreamInfo {
  uint32_t minBlock = 0, maxBlock = 0, minFrame = 0, maxFrame = 0, rate = 0, channels = 0, bits = 0;
  uint64_t totalSamples = 0;
  std::string md5;
};

uint64_t BigEndian(const std::string& bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

StreamInfo ReadStreamInfo(const std::string& flac) {
  StreamInfo info;
  const size_t at = 8;  // after "fLaC" and the block header
  info.minBlock = static_cast<uint32_t>(BigEndian(flac, at, 2));
  info.maxBlock = static_cast<uint32_t>(BigEndian(flac, at + 2, 2));
  info.minFrame = static_cast<uint32_t>(BigEndian(flac, at + 4, 3));
  info.maxFrame = static_cast<uint32_t>(BigEndian(flac, at + 7, 3));
  const uint64_t packed = BigEndian(flac, at + 10, 8);
  info.rate = static_cast<uint32_t>(packed >> 44);
  info.channels = static_cast<uint32_t>((packed >> 41) & 7) + 1;
  info.bits = static_cast<uint32_t>((packed >> 36) & 31) + 1;
  info.totalSamples = packed & 0xFFFFFFFFFULL;
  info.md5 = flac.substr(at + 18, 16);
  return info;
}

// A frame header at `at` numbered `number`: the sync code of a fixed block
// size, the coded number, the CRC-8. Its length, 0 when it is none.
size_t FrameHeaderAt(const std::string& flac, size_t at, uint64_t number) {
  if (at + 16 > flac.size() || static_cast<uint8_t>(flac[at]) != 0xFF || static_cast<uint8_t>(flac[at + 1]) != 0xF8) {
    return 0;
  }
  const uint8_t first = static_cast<uint8_t>(flac[at + 4]);
  // The leading ones of the first byte count its bytes (none: one byte).
  int ones = 0;
  while (ones < 8 && (first & (0x80 >> ones))) ++ones;
  if (ones == 1 || ones == 8) return 0;
  const size_t length = ones == 0 ? 1 : static_cast<size_t>(ones);
  uint64_t value = ones == 0 ? first : first & (0xFF >> (ones + 1));
  for (size_t i = 1; i < length; ++i) value = value << 6 | (static_cast<uint8_t>(flac[at + 4 + i]) & 0x3F);
  if (value != number) return 0;
  const uint8_t sizeCode = static_cast<uint8_t>(flac[at + 2]) >> 4, rateCode = flac[at + 2] & 0x0F;
  const size_t end = at + 4 + length +
                     (sizeCode == 6   ? 1
                      : sizeCode == 7 ? 2
                                      : 0) +
                     (rateCode == 12                       ? 1
                      : (rateCode == 13 || rateCode == 14) ? 2
                                                           : 0);
  if (BitwiseCrc(flac, at, end, 0x07, 8) != static_cast<uint8_t>(flac[end])) return 0;
  return end + 1 - at;
}

struct FrameWalk {
  bool ok = false;
  uint64_t frames = 0;
  uint32_t minBytes = 0, maxBytes = 0;
};

// Walks the frames after the metadata: each numbered one past the one
// before, from 0, its header's CRC-8 right, ending where its CRC-16 is.
FrameWalk WalkFrames(const std::string& flac) {
  FrameWalk walk;
  size_t at = 4;
  for (bool last = false; !last && at + 4 <= flac.size(); at += 4 + BigEndian(flac, at + 1, 3)) {
    last = (static_cast<uint8_t>(flac[at]) & 0x80) != 0;
  }
  while (at < flac.size()) {
    if (FrameHeaderAt(flac, at, walk.frames) == 0) return walk;
    size_t end = at + 1;
    for (; end <= flac.size(); ++end) {
      if (end < flac.size() && FrameHeaderAt(flac, end, walk.frames + 1) == 0) continue;
      if (BitwiseCrc(flac, at, end, 0x8005, 16) == 0) break;
    }
    if (end > flac.size()) return walk;
    const uint32_t bytes = static_cast<uint32_t>(end - at);
    walk.minBytes = walk.frames == 0 ? bytes : std::min(walk.minBytes, bytes);
    walk.maxBytes = std::max(walk.maxBytes, bytes);
    ++walk.frames;
    at = end;
  }
  walk.ok = true;
  return walk;
}

bool ToolsAccept(const std::string& path, uint64_t totalSamples) {
  std::string samples, duration;
  const bool verified = test::RunCommand("flac -t -s '" + path + "' 2>&1") == 0;
  test::RunCommand("metaflac --show-total-samples '" + path + "'", &samples);
  test::RunCommand("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + path + "'", &duration);
  EXPECT_TRUE(verified);
  EXPECT_EQ(samples, std::to_string(totalSamples) + "\n");
  EXPECT_EQ(duration, std::to_string(totalSamples) + "\n");
  return verified;
}

struct JoinCase {
  const char* name;
  PcmFormat format;
  int level;
  uint32_t blockSize;
  bool sameBytesAsOneEncoder;  // no state between frames: the very stream one encoder writes
};

// Stretches of 2 blocks on 3 threads; more than 128 frames, so that the
// frame numbers take two bytes; a last block cut short.
TEST(FlacStretches, JoinIntoOneStreamOfRenumberedFramesWithTheSamplesAndMd5OfOneEncoder) {
  const JoinCase cases[] = {
      {"stereo 16-bit, level 5", Format(2, 16, 44100), 5, 3584, false},
      {"mono 8-bit, level 0", Format(1, 8, 8000), 0, 1152, true},
      {"stereo 16-bit, level 8", Format(2, 16, 22050), 8, 4096, true},
  };
  const std::string folder = test::ScratchDir();
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t frames = 150 * c.blockSize + 1000;
    const std::string pcm = TonePcm(c.format, frames);
    Encoded threaded;
    const std::string bytes =
        EncodeToFile(folder + "/threaded.flac", c.format, pcm, Encoding{3, 2, c.level}, &threaded);
    const std::string single = EncodeToFile(folder + "/single.flac", c.format, pcm, Encoding{1, 2, c.level});
    ASSERT_EQ(threaded.code, kNoError);
    EXPECT_GT(threaded.mostThreads, 1);

    const FrameWalk walk = WalkFrames(bytes);
    ASSERT_TRUE(walk.ok);
    EXPECT_EQ(walk.frames, 151u);
    const StreamInfo info = ReadStreamInfo(bytes);
    const StreamInfo singleInfo = ReadStreamInfo(single);
    EXPECT_EQ(info.minBlock, c.blockSize);
    EXPECT_EQ(info.maxBlock, c.blockSize);
    EXPECT_EQ(info.minFrame, walk.minBytes);
    EXPECT_EQ(info.maxFrame, walk.maxBytes);
    EXPECT_EQ(info.rate, c.format.nSamplesPerSec);
    EXPECT_EQ(info.channels, c.format.nChannels);
    EXPECT_EQ(info.bits, c.format.wBitsPerSample);
    EXPECT_EQ(info.totalSamples, frames);
    EXPECT_TRUE(info.md5 == singleInfo.md5);
    if (c.sameBytesAsOneEncoder) {
      EXPECT_TRUE(bytes == single);
    } else {
      EXPECT_LT(std::abs(double(bytes.size()) - double(single.size())), single.size() / 1000.0);
    }
    const test::DecodedFlac decoded = test::DecodeFlac(bytes);
    ASSERT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.md5Set);
    EXPECT_TRUE(decoded.pcm == pcm);
    EXPECT_EQ(test::FlacComment(decoded, "TITLE"), "title");
    ToolsAccept(folder + "/threaded.flac", frames);
  }
}

// A stream within one stretch is one encoder's, on the calling thread: the
// bytes a single encoder writes, STREAMINFO and all.
TEST(FlacStretches, AStreamWithinOneStretchStartsNoThreadAndIsOneEncodersStream) {
  const PcmFormat format = Format(2, 16, 44100);
  const std::string folder = test::ScratchDir();
  constexpr uint32_t kBlock = 3584;  // level 5's
  for (const uint32_t frames : {0u, 1u, kBlock, 3 * kBlock + 17, 4 * kBlock}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    const std::string pcm = TonePcm(format, frames);
    Encoded threaded;
    const std::string bytes = EncodeToFile(folder + "/threaded.flac", format, pcm, Encoding{4, 4, 5}, &threaded);
    ASSERT_EQ(threaded.code, kNoError);
    EXPECT_EQ(threaded.mostThreads, 0);
    const std::string single = EncodeToFile(folder + "/single.flac", format, pcm, Encoding{1, 4, 5});
    if (frames == 0) {
      // Of no frame the least size is unknown: 0, where libFLAC leaves its starting value.
      const test::DecodedFlac decoded = test::DecodeFlac(bytes);
      EXPECT_TRUE(decoded.ok && decoded.pcm.empty());
      EXPECT_EQ(ReadStreamInfo(bytes).minFrame, 0u);
      EXPECT_EQ(bytes.size(), single.size());
    } else {
      EXPECT_TRUE(bytes == single);
    }
  }
}

// A stop ends the stream where it is, a sample frame cut short left out,
// while stretches are still being encoded: the file verifies.
TEST(FlacStretches, AStopInTheMiddleLeavesAStreamThatVerifies) {
  const PcmFormat format = Format(2, 16, 44100);
  const std::string pcm = TonePcm(format, 9 * 4096 + 100);
  const std::string path = test::ScratchDir() + "/out.flac";
  platform::File* file = platform::FileCreate(path.c_str());
  FlacEncoder encoder(file, format, FlacTags{}, 5, 4, 2);
  ASSERT_EQ(encoder.Begin(), kNoError);
  const uint32_t given = (7 * 4096 + 51) * 4 + 3;  // and three bytes of one more sample frame
  ASSERT_EQ(encoder.Encode(reinterpret_cast<const uint8_t*>(pcm.data()), given), kNoError);
  EXPECT_GT(encoder.EncoderThreadsRunning(), 0);
  ASSERT_EQ(encoder.End(), kNoError);
  EXPECT_EQ(encoder.EncoderThreadsRunning(), 0);
  ASSERT_TRUE(platform::FileClose(file));
  const std::string bytes = test::ReadWholeFile(path);
  const test::DecodedFlac decoded = test::DecodeFlac(bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_TRUE(decoded.pcm == pcm.substr(0, given - 3));
  EXPECT_TRUE(WalkFrames(bytes).ok);
  ToolsAccept(path, (given - 3) / 4);
}

// Into a pipe the frames go in order as they are joined; the header stays
// as first written, without total samples or MD5.
TEST(FlacStretches, APipeTakesTheJoinedFramesInOrder) {
  const PcmFormat format = Format(2, 16, 44100);
  const std::string pcm = TonePcm(format, 20 * 4096 + 5);
  const std::string pipe = test::ScratchDir() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string streamed;
  std::thread reader([&] { streamed = test::ReadWholeFile(pipe); });
  platform::File* file = platform::FileCreate(pipe.c_str());
  ASSERT_NE(file, nullptr);
  const Encoded encoded = EncodeInto(file, format, pcm, Encoding{3, 2, 5});
  EXPECT_TRUE(platform::FileClose(file));
  reader.join();
  EXPECT_EQ(encoded.code, kNoError);
  EXPECT_GT(encoded.mostThreads, 1);
  const test::DecodedFlac decoded = test::DecodeFlac(streamed);
  ASSERT_TRUE(decoded.ok);
  EXPECT_FALSE(decoded.md5Set);
  EXPECT_EQ(decoded.totalSamples, 0u);
  EXPECT_TRUE(decoded.pcm == pcm);
  EXPECT_TRUE(WalkFrames(streamed).ok);
}

// Every write and seek of the file layer failing in turn, the workers
// busy: the failure is kErrWriteFile, the output's own, and nothing hangs.
TEST(FlacStretches, AFailingFileLayerInTheMiddleIsTheOutputsWriteError) {
  const PcmFormat format = Format(2, 16, 44100);
  const std::string pcm = TonePcm(format, 24 * 4096 + 9);
  const std::string path = test::ScratchDir() + "/out.flac";
  for (const platform::FaultKind kind : {platform::FaultKind::Write, platform::FaultKind::Seek}) {
    platform::ArmFault(kind, 0);
    Encoded undisturbed;
    EncodeToFile(path, format, pcm, Encoding{3, 2, 5}, &undisturbed);
    ASSERT_EQ(undisturbed.code, kNoError);
    const uint64_t calls = platform::FaultCallCount(kind);
    ASSERT_GT(calls, kind == platform::FaultKind::Write ? 2u : 1u);
    for (uint64_t n = 1; n <= calls; ++n) {
      SCOPED_TRACE((kind == platform::FaultKind::Write ? "write " : "seek ") + std::to_string(n));
      platform::ArmFault(kind, n);
      Encoded failed;
      EncodeToFile(path, format, pcm, Encoding{3, 2, 5}, &failed);
      platform::DisarmFaults();
      EXPECT_EQ(failed.code, kErrWriteFile);
      EXPECT_TRUE(failed.outputFailed);
    }
  }
  platform::DisarmFaults();
}

// Workers that cannot be started leave their stretches to those that run,
// or to the calling thread: the stream is the same.
TEST(FlacStretches, WorkersThatCannotStartLeaveTheirStretchesToTheOthers) {
  const PcmFormat format = Format(2, 16, 44100);
  const std::string pcm = TonePcm(format, 12 * 3584 + 1);
  const std::string folder = test::ScratchDir();
  const std::string whole = EncodeToFile(folder + "/whole.flac", format, pcm, Encoding{3, 2, 5});
  for (const uint64_t failing : {1u, 2u, 3u}) {
    SCOPED_TRACE("thread start " + std::to_string(failing) + " fails");
    platform::ArmFault(platform::FaultKind::ThreadStart, failing);
    Encoded encoded;
    const std::string bytes = EncodeToFile(folder + "/out.flac", format, pcm, Encoding{3, 2, 5}, &encoded);
    const uint64_t starts = platform::FaultCallCount(platform::FaultKind::ThreadStart);
    platform::DisarmFaults();
    EXPECT_EQ(encoded.code, kNoError);
    EXPECT_EQ(encoded.mostThreads, static_cast<int>(failing) - 1);
    EXPECT_EQ(starts, failing);  // tried once, up to the first that failed
    EXPECT_TRUE(bytes == whole);
  }
}

// A count of samples past the field's 36 bits is written as 0, not known,
// rather than cut to a wrong count.
TEST(FlacFrames, StreamInfoGivesTheCountOfSamplesOrNoneWhereItDoesNotFit) {
  for (const uint64_t samples : {uint64_t{0}, uint64_t{123456789}, (uint64_t{1} << 36) - 1, uint64_t{1} << 36}) {
    FlacStreamSummary summary;
    summary.blockSize = 3584;
    summary.minFrameBytes = 17;
    summary.maxFrameBytes = 0xABCDEF;
    summary.sampleRate = 44100;
    summary.channels = 2;
    summary.bitsPerSample = 16;
    summary.totalSamples = samples;
    summary.md5[0] = 0x5A;
    std::string block(8 + kFlacStreamInfoBytes, '\0');
    PutFlacStreamInfo(summary, reinterpret_cast<uint8_t*>(block.data()) + 8);
    const StreamInfo info = ReadStreamInfo(block);
    EXPECT_EQ(info.totalSamples, samples < (uint64_t{1} << 36) ? samples : 0u);
    EXPECT_EQ(info.minBlock, 3584u);
    EXPECT_EQ(info.maxBlock, 3584u);
    EXPECT_EQ(info.minFrame, 17u);
    EXPECT_EQ(info.maxFrame, 0xABCDEFu);
    EXPECT_EQ(info.rate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.bits, 16u);
    EXPECT_EQ(static_cast<uint8_t>(info.md5[0]), 0x5A);
  }
}

// A frame renumbered across the lengths of the coded number keeps its body
// and gets CRCs that check.
TEST(FlacFrames, ARenumberedFrameHasTheNumberAndCrcsOfItsPlace) {
  const PcmFormat format = Format(2, 16, 44100);
  const std::string stream =
      EncodeToFile(test::ScratchDir() + "/out.flac", format, TonePcm(format, 3584), Encoding{1, 2, 5});
  const size_t start = stream.size() - ReadStreamInfo(stream).maxFrame;  // the one frame
  const std::string frame = stream.substr(start);
  const size_t header0 = FrameHeaderAt(frame, 0, 0);
  ASSERT_EQ(header0, 8u);  // 44100 Hz has a code of its own, 3584 samples take two bytes
  for (const uint64_t number :
       {uint64_t{127}, uint64_t{128}, uint64_t{2047}, uint64_t{2048}, uint64_t{65536}, (uint64_t{1} << 31) - 1}) {
    SCOPED_TRACE(number);
    std::string out(frame.size() + kFlacFrameNumberGrowth, '\0');
    const size_t bytes = RenumberFlacFrame(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), number,
                                           reinterpret_cast<uint8_t*>(out.data()));
    ASSERT_NE(bytes, 0u);
    out.resize(bytes);
    const size_t header = FrameHeaderAt(out, 0, number);
    ASSERT_GT(header, 0u);
    EXPECT_EQ(BitwiseCrc(out, 0, out.size(), 0x8005, 16), 0u);
    EXPECT_TRUE(out.substr(header, out.size() - header - 2) == frame.substr(header0, frame.size() - header0 - 2));
  }
  std::string out(frame.size() + kFlacFrameNumberGrowth, '\0');
  EXPECT_EQ(RenumberFlacFrame(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), uint64_t{1} << 31,
                              reinterpret_cast<uint8_t*>(out.data())),
            0u);
}

}  // namespace
}  // namespace tonvert
