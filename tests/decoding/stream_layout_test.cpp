/*
 * Checks which stream geometries are accepted before decoding, with one table of layouts that must
 * pass and one of layouts that must be refused. Each row becomes a StreamInfo through InfoOf, and
 * its label is printed when the expectation fails.
 */
#include "decoding/stream_layout.h"

#include <gtest/gtest.h>

namespace tonvert {
namespace {

struct LayoutCase {
  const char* what;
  uint32_t signature;
  uint16_t interleaveFactor, frameSize;
  // With these defaults a row that stops after frameSize tests the geometry alone.
  uint16_t sampleRate = 8000, bits = 16, channels = 1;
};

StreamInfo InfoOf(const LayoutCase& c) {
  // Fields that no row sets start at zero.
  StreamInfo info{};
  info.signature = c.signature;
  info.interleaveFactor = c.interleaveFactor;
  info.frameSize = c.frameSize;
  info.sampleRate = c.sampleRate;
  info.bitsPerSample = c.bits;
  info.channels = c.channels;
  return info;
}

TEST(StreamLayoutSupported, AcceptsWhatTheReadersCanDecode) {
  // The limits depend on the container: .ra needs a frame size, while .rm takes 0 when the factor
  // is 1. The largest .rm group here is 10 × 2000 = 20000 bytes.
  const LayoutCase cases[] = {
      {".ra 14.4", kSignatureRealAudio, 1, 20},
      {".ra 28.8", kSignatureRealAudio, 12, 228},
      {".ra frame filling the frame buffer", kSignatureRealAudio, 1, 1024},
      {".ra AC-3 frames larger than the frame buffer, not interleaved", kSignatureRealAudio, 1, 3840, 48000, 16, 2},
      {".rm 14.4 from the peer (frameSize 0)", kSignatureRealMedia, 1, 0},
      {".rm AC-3 frames larger than 1024", kSignatureRealMedia, 1, 3840, 48000, 16, 2},
      {".rm 28.8", kSignatureRealMedia, 12, 228},
      {".rm sipr 6 x 232", kSignatureRealMedia, 6, 232},
      {".rm group filling the gather buffer", kSignatureRealMedia, 10, 2000},
      {"8-bit stereo", kSignatureRealAudio, 1, 20, 11025, 8, 2},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_TRUE(StreamLayoutSupported(InfoOf(c))) << c.what;
  }
}

TEST(StreamLayoutSupported, RefusesWhatWouldReadOutOfBounds) {
  // Several rows sit just past a limit: 12 × 1667 = 20004 exceeds 20000, 6 × 15 = 90 is below 96,
  // and 12 × 11 = 132 is below 144. With 12 × 25 = 300 bytes, slices of 300 / 144 = 2 bytes would
  // number 150, more than the 144 table entries.
  const LayoutCase cases[] = {
      {"zero interleave factor", kSignatureRealMedia, 0, 20},
      {".ra zero frame size", kSignatureRealAudio, 1, 0},
      {".ra interleaved 12 x 200", kSignatureRealAudio, 12, 200},
      {".ra interleaved 6 x 228", kSignatureRealAudio, 6, 228},
      {".rm interleaved with zero frame size", kSignatureRealMedia, 12, 0},
      {".rm group larger than the gather buffer", kSignatureRealMedia, 12, 1667},
      {".rm factor 6 group below 96 bytes", kSignatureRealMedia, 6, 15},
      {".rm factor 12 group below 144 bytes", kSignatureRealMedia, 12, 11},
      {".rm factor 12 with more slices than the table", kSignatureRealMedia, 12, 25},
      {"zero sample rate", kSignatureRealAudio, 1, 20, 0},
      {"three channels", kSignatureRealAudio, 1, 20, 8000, 16, 3},
      {"no channels", kSignatureRealMedia, 1, 20, 8000, 16, 0},
      {"24 bits", kSignatureRealAudio, 1, 20, 8000, 24, 1},
      {"unknown signature", 0x46464952, 1, 20},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_FALSE(StreamLayoutSupported(InfoOf(c))) << c.what;
  }
}

}  // namespace
}  // namespace tonvert
