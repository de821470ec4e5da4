/*
 * Checks which frames DecodeRealAudio hands to the codec, in what order, and how it reports
 * progress, totals and the end of a run. Each test builds a .ra file around random audio, runs it
 * through RunReader and compares the result with numbers or slices worked out from that same
 * audio. The unit behind these numbers is the group, interleave factor × frame size, because
 * progress moves on once per group. Plain and interleaved layouts come first, then short files,
 * odd totals and stops.
 */
#include "decoding/realaudio_reader.h"

#include <gtest/gtest.h>

#include "core/error_code.h"
#include "tests/decoding/reader_harness.h"
#include "tests/support/fixture_writer.h"

namespace tonvert {
namespace {

using test::Layout;
using test::RaFile;
using test::RaHeader;
using test::RandomBytes;
using test::ReaderOptions;
using test::ReaderRun;
using test::RunReader;

TEST(RealAudioReader, SingleFramesAreDecodedOneByOneAfterEachProgressStep) {
  const std::string audio = RandomBytes(100, 1);
  const ReaderRun run = RunReader(RaFile(Layout(1, 20), audio));
  ASSERT_TRUE(run.parsed);
  EXPECT_FALSE(run.endedEarly);
  EXPECT_EQ(run.decodeLengths, std::vector<uint32_t>(5, 20));
  // Positions are percentages of the audio: five groups of 20 bytes move on by 20 each, while two
  // groups of 2736 bytes in a later test give 50 and 100.
  EXPECT_EQ(run.progress, (std::vector<int>{20, 40, 60, 80, 100}));
  for (size_t k = 0; k < run.frames.size(); ++k) EXPECT_EQ(run.frames[k], audio.substr(20 * k, 20)) << k;
  EXPECT_EQ(run.total, 200u);
  EXPECT_EQ(run.output.size(), 200u);
  EXPECT_EQ(run.info.sliceSize, 0u);
  EXPECT_EQ(run.info.sliceCount, 0);
}

// AC-3 at high bit rates has frames of several kilobytes; not interleaved,
// they are decoded straight from the group buffer.
TEST(RealAudioReader, FramesLargerThanTheFrameBufferDecodeWhenNotInterleaved) {
  const std::string audio = RandomBytes(2 * 3840, 21);
  const ReaderRun run = RunReader(RaFile(Layout(1, 3840), audio));
  ASSERT_TRUE(run.parsed);
  EXPECT_FALSE(run.endedEarly);
  EXPECT_EQ(run.decodeLengths, std::vector<uint32_t>(2, 3840));
  ASSERT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[1], audio.substr(3840));
}

TEST(RealAudioReader, TwelveFramesOf228BytesAreSixSlicesTakenAcrossTheGroup) {
  const std::string audio = RandomBytes(2 * 2736, 2);
  const ReaderRun run = RunReader(RaFile(Layout(12, 228), audio));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.info.sliceSize, 38u);
  EXPECT_EQ(run.info.sliceCount, 6);
  EXPECT_EQ(run.progress, (std::vector<int>{50, 100}));
  ASSERT_EQ(run.decodeLengths, std::vector<uint32_t>(24, 228));
  // Checked against a hand-made offset as well as the helper: frame 1 begins with stored frame 6,
  // at 6 × 228 = 1368.
  EXPECT_EQ(run.frames[1].substr(0, 38), audio.substr(1368, 38));
  for (int g = 0; g < 2; ++g) {
    const std::string group = audio.substr(g * 2736, 2736);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(run.frames[g * 12 + i], test::SixColumnFrame(group, i)) << g << " " << i;
  }
}

TEST(RealAudioReader, LessThanOneGroupDecodesNothingAndLeavesTheBar) {
  // One byte short of a group of 12 × 228 = 2736.
  const ReaderRun run = RunReader(RaFile(Layout(12, 228), RandomBytes(2735, 3)));
  ASSERT_TRUE(run.parsed);
  EXPECT_FALSE(run.endedEarly);
  EXPECT_TRUE(run.decodeLengths.empty());
  EXPECT_TRUE(run.progress.empty());
  EXPECT_EQ(run.total, 0u);
  EXPECT_TRUE(run.output.empty());
}

TEST(RealAudioReader, DataBeginAtTheHeaderSizeAfterTheSignatureBlock) {
  RaHeader h = Layout(1, 20);
  const std::string audio = RandomBytes(40, 4);
  // The size counts from behind the 16-byte signature block, hence the whole header less 16, plus
  // the 5 bytes of "skip!". A reader that ignored it would start frame 0 with that filler.
  h.headerSize = static_cast<uint32_t>(test::RaFileHeader(h, 0).size() - 16 + 5);
  h.audioBytes = 40;
  const ReaderRun run = RunReader(RaFile(h, "skip!" + audio));
  ASSERT_EQ(run.frames.size(), 2u);
  EXPECT_EQ(run.frames[0], audio.substr(0, 20));
  EXPECT_EQ(run.frames[1], audio.substr(20, 20));
}

// 8-bit mono: the test module's output is its input, so 3 frames of 21 bytes
// make an odd total of 63.
TEST(RealAudioReader, AnOddTotalGetsAPadByteInAFileOnly) {
  struct Case {
    OutputSink sink;
    size_t fileBytes;
  };
  for (const Case& c :
       {Case{OutputSink::FileQuiet, 64}, Case{OutputSink::FileWithNotice, 64}, Case{OutputSink::Playback, 0}}) {
    RaHeader h = Layout(1, 21);
    h.bitsPerSample = 8;
    ReaderOptions options;
    options.sink = c.sink;
    const ReaderRun run = RunReader(RaFile(h, RandomBytes(63, 5)), options);
    ASSERT_FALSE(run.endedEarly);
    // The total counts decoded bytes and stays at 63 for every sink, even where the file grows to
    // 64. For playback nothing goes to the output file, so it stays empty.
    EXPECT_EQ(run.total, 63u);
    ASSERT_EQ(run.output.size(), c.fileBytes) << static_cast<int>(c.sink);
    if (c.fileBytes == 64) {
      EXPECT_EQ(run.output[63], '\0');
    }
  }
}

TEST(RealAudioReader, AStopDuringTheThirdOfFiveGroupsDeliversThreeThenReturnsZero) {
  const std::string audio = RandomBytes(100, 6);
  ReaderOptions options;
  options.stopAtProgressCall = 3;
  const ReaderRun run = RunReader(RaFile(Layout(1, 20), audio), options);
  EXPECT_TRUE(run.endedEarly);
  // Code 0 together with stopped tells a requested stop from a failure. The group whose progress
  // call asked for the stop is still decoded, which makes 3 × 20 input bytes and 120 output bytes.
  EXPECT_EQ(run.endCode, 0);
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(run.progress, (std::vector<int>{20, 40, 60}));
  EXPECT_EQ(run.decodeLengths.size(), 3u);
  EXPECT_EQ(run.output.size(), 120u);
}

// A file that ends before audioBytes says: every frame that lies wholly in the
// file is decoded in playing order, up to the first that does not; nothing
// stale is decoded.
TEST(RealAudioReader, AFileEndingEarlyStopsAtTheLastCompleteFrame) {
  struct Case {
    uint16_t factor, frameSize;
    uint32_t audioBytes;
    size_t stored;
    size_t decodes;
  };
  const Case cases[] = {
      {1, 20, 100, 70, 3},               // the fourth frame is cut
      {1, 20, 100, 60, 3},               // the file ends on a frame boundary
      {12, 228, 5472, 2736 + 1400, 13},  // frame 0 of group 2 lies in the first 1178 bytes; frame 1 does not
      {12, 228, 5472, 2736 + 1100, 12},
  };
  for (const Case& c : cases) {
    RaHeader h = Layout(c.factor, c.frameSize);
    h.audioBytes = c.audioBytes;
    const std::string audio = RandomBytes(c.stored, 7);
    const ReaderRun run = RunReader(RaFile(h, audio));
    // Running out of file is not a failure here: the run counts as whole, with fewer frames. In
    // the 12 × 228 layout frame 0 needs its group up to 5 × 228 + 38 = 1178 bytes and frame 1 up
    // to 11 × 228 + 38 = 2546, so 1400 bytes give one more frame and 1100 give none.
    ASSERT_FALSE(run.endedEarly);
    ASSERT_EQ(run.decodeLengths.size(), c.decodes) << c.stored;
    if (c.factor == 1) {
      for (size_t k = 0; k < c.decodes; ++k) EXPECT_EQ(run.frames[k], audio.substr(20 * k, 20));
    } else if (c.decodes == 13) {
      // Index 12 is the first frame of the second group. The zeros fill that group up to 2736
      // bytes for the helper; none of them enter the expected frame, which ends at byte 1178.
      EXPECT_EQ(run.frames[12], test::SixColumnFrame(audio.substr(2736) + std::string(2736 - 1400, '\0'), 0));
    }
  }
}

}  // namespace
}  // namespace tonvert
