// The packet walk reads each byte of the file at most once, and passes over
// a long run of zeros without looking at it byte by byte.
#include "formats/realmedia_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::RmFile;
using test::RmPacket;

test::RaHeader Audio() {
  test::RaHeader h;
  h.frameSize = 200;
  return h;
}

std::vector<RmPacket> Packets(int count, uint32_t seed) {
  return test::FramesToPackets(0, test::RandomBytes(size_t(count) * 200, seed), 200);
}

struct Walked {
  uint64_t packets = 0;
  uint64_t audioBytes = 0;
  uint64_t bytesRead = 0;
  int64_t fileLength = 0;
  std::vector<std::pair<int64_t, int64_t>> reads;
  SourceDamage damage;
};

Walked Walk(const std::string& path) {
  Walked w;
  platform::File* file = platform::FileOpenRead(path.c_str());
  if (file == nullptr) return w;
  RealMediaWalk walk;
  BeginWalk(walk, file, 0);
  walk.window.readLog = &w.reads;
  WalkPacket packet;
  while (NextPacket(walk, packet)) ++w.packets;
  w.audioBytes = walk.audioBytes;
  w.bytesRead = walk.window.bytesRead;
  w.fileLength = walk.fileLength;
  w.damage = WalkDamage(walk);
  platform::FileClose(file);
  return w;
}

// No two reads of the file cover the same byte.
bool Disjoint(std::vector<std::pair<int64_t, int64_t>> reads) {
  std::sort(reads.begin(), reads.end());
  for (size_t i = 1; i < reads.size(); ++i) {
    if (reads[i].first < reads[i - 1].second) return false;
  }
  return true;
}

TEST(RealMediaWalk, ReadsEachByteAtMostOnce) {
  std::vector<RmPacket> broken = Packets(300, 2);
  broken[40].version = 7;          // one packet passed over by a search
  broken[41].length = 9;           // and the next, shorter than its header
  std::vector<RmPacket> zeroed = Packets(300, 3);
  for (int i = 100; i < 200; ++i) zeroed[i].payload.assign(200, '\0');
  std::string zeroRun = RmFile().Rmf().AudioMdpr(0, Audio()).Data(zeroed).str();
  const size_t firstZeroed = zeroRun.find("DATA") + 18 + 100 * 212;
  std::fill(zeroRun.begin() + firstZeroed, zeroRun.begin() + firstZeroed + 100 * 212, '\0');  // headers too
  const struct Case {
    const char* what;
    std::string bytes;
    uint64_t packets;
  } cases[] = {
      {"whole", RmFile().Rmf().AudioMdpr(0, Audio()).Data(Packets(300, 1)).str(), 300},
      {"two broken packets", RmFile().Rmf().AudioMdpr(0, Audio()).Data(broken).str(), 298},
      {"a run of zeros", zeroRun, 200},
      {"more packets than the count", RmFile().Rmf().AudioMdpr(0, Audio()).Data(Packets(300, 4), 250).str(), 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked w = Walk(test::WriteFixture("a.rm", c.bytes));
    EXPECT_EQ(w.packets, c.packets);
    EXPECT_LE(w.bytesRead, uint64_t(w.fileLength));
    EXPECT_TRUE(Disjoint(w.reads));
  }
  // Stepping from header to header reads the headers, not the payloads.
  const Walked whole = Walk(test::WriteFixture("a.rm", cases[0].bytes));
  EXPECT_LT(whole.bytesRead, 300u * 24 + 200);
}

// A DATA chunk declaring 64 MiB of packets that are all zeros: one region
// passed over, its bytes read once.
TEST(RealMediaWalk, ARunOfZerosIsPassedOverInOneRead) {
  const std::string path = test::ScratchDir() + "/zeros.rm";
  const std::string head = RmFile().Rmf().AudioMdpr(0, Audio()).str();
  constexpr uint32_t kDataBytes = 64u << 20;
  test::WriteWholeFile(path, head + test::Bytes().Tag("DATA").BE32(kDataBytes).BE16(0).BE32(1000).BE32(0).str());
  ASSERT_TRUE(test::WriteAt(path, head.size() + kDataBytes - 1, std::string(1, '\0')));
  const Walked w = Walk(path);
  EXPECT_EQ(w.packets, 0u);
  EXPECT_EQ(w.damage.regionsSkipped, 1u);
  EXPECT_EQ(w.damage.bytesSkipped, kDataBytes - 18);
  EXPECT_LE(w.bytesRead, uint64_t(w.fileLength));
  EXPECT_TRUE(Disjoint(w.reads));
}

}  // namespace
}  // namespace tonvert
