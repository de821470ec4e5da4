// The packet walk reads each byte of the file at most once, and passes over
// a long run of zeros without looking at it byte by byte; it takes a stretch
// as a packet only where the container accounts for it; a DATA size past the
// end of the file ends the stream early only where the file is cut.
#include "formats/realmedia_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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
  std::vector<WalkPacket> taken;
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
  while (NextPacket(walk, packet)) {
    ++w.packets;
    w.taken.push_back(packet);
  }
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
  broken[40].version = 7;  // one packet passed over by a search
  broken[41].length = 9;   // and the next, shorter than its header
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

// 14.4 as a muxer writes it: 20-byte frames, one a packet of 32 bytes, all
// stamped 0 (or 20 ms apart), and offsets of the packet headers.
struct Uniform {
  std::string bytes;
  std::vector<int64_t> starts;
};

Uniform UniformPackets(size_t count, uint32_t millisecondsApart) {
  test::RaHeader h;
  h.frameSize = 20;
  std::vector<RmPacket> packets = test::FramesToPackets(0, test::RandomBytes(count * 20, 7), 20, 1, millisecondsApart);
  for (RmPacket& p : packets) p.flags = 2;
  Uniform u;
  u.bytes = RmFile().Rmf().AudioMdpr(0, h).Data(packets).str();
  const int64_t first = int64_t(u.bytes.find("DATA")) + 18;
  for (size_t k = 0; k < count; ++k) u.starts.push_back(first + int64_t(k) * 32);
  return u;
}

std::string Overwritten(std::string bytes, int64_t at, size_t count, uint32_t seed) {
  bytes.replace(size_t(at), count, test::RandomBytes(count, seed));
  return bytes;
}

// Random bytes over uniform packets: a header read one byte off its place
// there is plausible by its fields (length 32 << 8, stream 0, timestamp 0),
// and so is the next such header 8192 bytes on. What is taken is the packets
// of the file at their own places, none that the damage reaches (the one in
// whose payload it starts decodes to noise), and every one left whole with
// its follower's header.
TEST(RealMediaWalk, TakesOnlyThePacketsOfTheFileWhereRandomBytesOverwriteSome) {
  for (const uint32_t apart : {0u, 20u}) {
    const Uniform clean = UniformPackets(1100, apart);
    const int64_t middle = clean.starts[550];
    const struct Case {
      const char* what;
      int64_t at;
      size_t count;
    } cases[] = {
        {"3000 bytes from inside a payload", middle + 17, 3000},
        {"3000 bytes from a header", middle, 3000},
        {"3000 bytes from a header's second byte", middle + 1, 3000},
        {"3000 bytes from a header's timestamp", middle + 6, 3000},
        {"3000 bytes from a header's flags", middle + 11, 3000},
        {"10 bytes from inside a payload", middle + 25, 10},
        {"15 bytes from a header's timestamp into its payload", middle + 7, 15},
        {"20 bytes from a header's group into its payload", middle + 10, 20},
        {"100 bytes into the next header", middle + 30, 100},
        {"5000 bytes ending one byte into a header", middle + 12, 5000 - 12 + 1},
    };
    for (const Case& c : cases) {
      for (uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(apart) + " ms apart, seed " + std::to_string(seed));
        const std::string damaged = Overwritten(clean.bytes, c.at, c.count, seed);
        const Walked w = Walk(test::WriteFixture("a.rm", damaged));
        const std::set<int64_t> real(clean.starts.begin(), clean.starts.end());
        std::set<int64_t> taken;
        for (const WalkPacket& p : w.taken) {
          EXPECT_EQ(real.count(p.position), 1u) << "at " << p.position;
          EXPECT_EQ(damaged.compare(size_t(p.position), 32, clean.bytes, size_t(p.position), 32), 0)
              << "damaged packet taken at " << p.position;
          taken.insert(p.position);
        }
        for (const int64_t start : clean.starts) {
          const bool wholeWithFollower = start + 44 <= c.at || start >= c.at + int64_t(c.count);
          if (wholeWithFollower) {
            EXPECT_EQ(taken.count(start), 1u) << "packet at " << start;
          }
        }
        EXPECT_EQ(w.damage.regionsSkipped, 1u);
        EXPECT_FALSE(w.damage.endsEarly);
      }
    }
  }
}

// One damaged byte in a header costs that packet alone: the one before it
// is whole, and is taken.
TEST(RealMediaWalk, ADamagedByteInAHeaderCostsItsPacketAlone) {
  const Uniform clean = UniformPackets(200, 20);
  for (const int field : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE("header byte " + std::to_string(field));
    std::string damaged = clean.bytes;
    damaged[size_t(clean.starts[100] + field)] ^= 0x5A;
    const Walked w = Walk(test::WriteFixture("a.rm", damaged));
    std::set<int64_t> taken;
    for (const WalkPacket& p : w.taken) taken.insert(p.position);
    EXPECT_EQ(taken.count(clean.starts[99]), 1u);
    EXPECT_EQ(taken.count(clean.starts[100]), 0u);
    EXPECT_EQ(w.packets, 199u);
  }
}

// A length field one or two off: the packet lands one or two bytes from its
// follower, where a header read off its place may stand (plausible, its own
// followers too). That packet alone is lost, and nothing else is taken.
TEST(RealMediaWalk, ALengthOffByOneOrTwoCostsThatPacketAlone) {
  for (const uint32_t apart : {0u, 20u}) {
    const Uniform clean = UniformPackets(1100, apart);
    for (const int off : {-2, -1, 1, 2}) {
      SCOPED_TRACE(std::to_string(off) + ", " + std::to_string(apart) + " ms apart");
      std::string damaged = clean.bytes;
      damaged.replace(size_t(clean.starts[200] + 2), 2, test::Bytes().BE16(uint16_t(32 + off)).str());
      const Walked w = Walk(test::WriteFixture("a.rm", damaged));
      std::set<int64_t> taken;
      for (const WalkPacket& p : w.taken) {
        EXPECT_EQ(p.header.length, 32u) << "at " << p.position;
        taken.insert(p.position);
      }
      EXPECT_EQ(taken.count(clean.starts[200]), 0u);
      EXPECT_EQ(w.packets, 1099u);
      EXPECT_EQ(taken.size(), 1099u);
    }
  }
}

void SetDataSize(std::string& bytes, uint32_t size) {
  bytes.replace(bytes.find("DATA") + 4, 4, test::Bytes().BE32(size).str());
}

// A muxer writes a DATA size 10 bytes past the end of the file, which ends
// with 8 zero bytes. Packets lost to damage are not taken for a file cut
// short; one whose last packet the end cuts is, and so is one cut after a
// whole packet while its size has room for the packets its count announces.
TEST(RealMediaWalk, ADataSizePastTheEndEndsEarlyOnlyWhereTheFileIsCut) {
  const Uniform clean = UniformPackets(1100, 0);
  const size_t dataAt = clean.bytes.find("DATA");
  const uint32_t muxersSize = uint32_t(clean.bytes.size() + 18 - dataAt);
  std::string muxed = clean.bytes + std::string(8, '\0');
  SetDataSize(muxed, muxersSize);
  const std::string damaged = Overwritten(muxed, clean.starts[550] + 17, 3000, 1);
  const struct Case {
    const char* what;
    std::string bytes;
    bool endsEarly;
    uint32_t dataSizesPastEnd;
  } cases[] = {
      {"whole", muxed, false, 1},
      {"3000 bytes overwritten", damaged, false, 1},
      {"cut inside a payload", muxed.substr(0, size_t(clean.starts[700] + 20)), true, 0},
      {"cut inside a header", muxed.substr(0, size_t(clean.starts[700] + 5)), true, 0},
      {"overwritten, then cut inside a payload", damaged.substr(0, size_t(clean.starts[900] + 20)), true, 0},
      {"cut after a whole packet", muxed.substr(0, size_t(clean.starts[700])), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked w = Walk(test::WriteFixture("a.rm", c.bytes));
    EXPECT_EQ(w.damage.endsEarly, c.endsEarly);
    EXPECT_EQ(w.damage.dataSizesPastEnd, c.dataSizesPastEnd);
    // What the stream is expected to hold is no more than the file's packets.
    EXPECT_LE(w.damage.audioBytesAnnounced, 1100u * 20);
    if (!c.endsEarly) {
      EXPECT_LE(w.damage.audioBytesAnnounced, w.damage.audioBytesFound + w.damage.bytesSkipped);
    }
  }
}

// A muxer writing to a pipe leaves the DATA chunk's size and count as those
// of a chunk of no packets: the packets after it are read to the end of the
// file, its count said wrong. Other bytes there are not taken for packets.
TEST(RealMediaWalk, PacketsAfterADataChunkOfNoneAreItsOwn) {
  const Uniform clean = UniformPackets(300, 20);
  std::string piped = clean.bytes;
  SetDataSize(piped, 18);
  piped.replace(piped.find("DATA") + 10, 4, test::Bytes().BE32(0).str());
  const Walked w = Walk(test::WriteFixture("a.rm", piped));
  EXPECT_EQ(w.packets, 300u);
  EXPECT_FALSE(IsDamaged(w.damage));
  EXPECT_EQ(w.damage.packetCountsWrong, 1u);

  std::string noise = piped;
  noise.replace(size_t(clean.starts[0]), 300 * 32, test::RandomBytes(300 * 32, 9));
  EXPECT_EQ(Walk(test::WriteFixture("a.rm", noise)).packets, 0u);
}

}  // namespace
}  // namespace tonvert
