/*
 * Checks the PCM format derived from an output mode and a source stream. Each table row fills a
 * StreamInfo, passes it to MakePcmFormat with the mode, and compares the returned fields with
 * literals, so the expected numbers do not come from the code under test.
 */
#include <gtest/gtest.h>

#include "sinks/pcm_format.h"

namespace tonvert {
namespace {

// Rows list the mode, the source's rate, bits and channels, then the expected channels, rate,
// bytes per second, block align and bits. The derived values must agree with each other: 16-bit
// stereo at 44100 Hz has a block align of 2 * 16 / 8 = 4 and 44100 * 4 = 176400 bytes per second.
struct PcmFormatCase {
  OutputMode mode;
  uint16_t sourceRate, sourceBits, sourceChannels;
  uint16_t channels;
  uint32_t rate, bytesPerSecond;
  uint16_t blockAlign, bits;
};

class PcmFormatTest : public ::testing::TestWithParam<PcmFormatCase> {};

TEST_P(PcmFormatTest, FollowsModeAndSource) {
  const PcmFormatCase& c = GetParam();
  StreamInfo info{};
  info.sampleRate = c.sourceRate;
  info.bitsPerSample = c.sourceBits;
  info.channels = c.sourceChannels;
  const PcmFormat format = MakePcmFormat(c.mode, info);
  EXPECT_EQ(format.wFormatTag, 1);
  EXPECT_EQ(format.nChannels, c.channels);
  EXPECT_EQ(format.nSamplesPerSec, c.rate);
  EXPECT_EQ(format.nAvgBytesPerSec, c.bytesPerSecond);
  EXPECT_EQ(format.nBlockAlign, c.blockAlign);
  EXPECT_EQ(format.wBitsPerSample, c.bits);
}

INSTANTIATE_TEST_SUITE_P(Cases, PcmFormatTest,
                         ::testing::Values(
                             // The source format unchanged.
                             PcmFormatCase{OutputMode::UseOriginal, 8000, 16, 1, 1, 8000, 16000, 2, 16},
                             PcmFormatCase{OutputMode::UseOriginal, 44100, 16, 2, 2, 44100, 176400, 4, 16},
                             PcmFormatCase{OutputMode::UseOriginal, 11025, 8, 2, 2, 11025, 22050, 2, 8},
                             // Stereo in the source's sample size and rate.
                             PcmFormatCase{OutputMode::MakeStereo, 11025, 8, 1, 2, 11025, 22050, 2, 8},
                             PcmFormatCase{OutputMode::MakeStereo, 22050, 16, 2, 2, 22050, 88200, 4, 16},
                             // Always 44100 Hz 16-bit stereo.
                             PcmFormatCase{OutputMode::ResampleForCD, 22050, 8, 1, 2, 44100, 176400, 4, 16},
                             PcmFormatCase{OutputMode::ResampleForCD, 48000, 16, 2, 2, 44100, 176400, 4, 16}));

}  // namespace
}  // namespace tonvert
