// Damaged files: whatever the bytes say, a reader ends, returns at most a
// clear code, and stays inside its buffers (run under the sanitizers).
#include <gtest/gtest.h>

#include "core/error_code.h"
#include "tests/decoding/reader_harness.h"
#include "tests/support/fixture_writer.h"

namespace tonvert {
namespace {

using test::Layout;
using test::RaHeader;
using test::RandomBytes;

// Overwrites a few bytes at pseudo-random places in [from, to).
std::string Damaged(std::string bytes, size_t from, size_t to, uint32_t seed) {
  const std::string noise = RandomBytes(16, seed);
  for (int k = 0; k < 4; ++k) {
    // Two noise bytes form a number up to 65535, reduced to the range; from must be below to, or
    // the modulus is no longer a valid range. The casts keep bytes of 0x80 and above from turning
    // negative. Two of the four places may coincide.
    const size_t at = from + (static_cast<uint8_t>(noise[k]) * 256u + static_cast<uint8_t>(noise[k + 4])) % (to - from);
    bytes[at] = noise[k + 8];
  }
  return bytes;
}

void ExpectCleanEnd(const test::ReaderRun& run, uint32_t seed) {
  // Damage that stops the header from parsing leaves endedEarly false and passes here, as does a
  // run that reaches the end.
  if (run.endedEarly) {
    EXPECT_TRUE(run.endCode == kErrUnsupportedLayout || run.endCode == kErrReadFile) << seed;
  }
}

TEST(ReaderRobustness, DamagedRealMediaFiles) {
  const std::string audio = RandomBytes(3 * 2736, 1);
  const std::string sipr = RandomBytes(3 * 6 * 232, 2);
  const std::string files[] = {
      test::RmFile().Rmf().AudioMdpr(1, Layout(12, 228)).Data(test::FramesToPackets(1, audio, 228)).str(),
      test::RmFile().Rmf().AudioMdpr(1, Layout(6, 232)).Data(test::FramesToPackets(1, sipr, 232)).str(),
      test::RmFile().Rmf().AudioMdpr(1, Layout(1, 0)).Data(test::FramesToPackets(1, audio, 417)).str(),
  };
  for (const std::string& file : files) {
    // Starting at MDPR, the damage can hit the stream header and all that follows it; starting at
    // DATA, it leaves the stream header whole and falls on the packets.
    for (const char* from : {"MDPR", "DATA"}) {
      for (uint32_t seed = 0; seed < 40; ++seed) {
        ExpectCleanEnd(test::RunReader(Damaged(file, file.find(from), file.size(), seed)), seed);
      }
    }
  }
}

TEST(ReaderRobustness, DamagedRealAudioHeaders) {
  for (uint32_t seed = 0; seed < 60; ++seed) {
    const RaHeader h = Layout(seed % 2 ? 12 : 1, 228);
    const std::string file = test::RaFile(h, RandomBytes(2 * 2736, seed));
    // The first 8 bytes stay whole, so the signature still leads to the .ra parser, and the range
    // ends with the header, so the audio is untouched.
    ExpectCleanEnd(test::RunReader(Damaged(file, 8, test::RaFileHeader(h, 2 * 2736).size(), seed)), seed);
  }
}

}  // namespace
}  // namespace tonvert
