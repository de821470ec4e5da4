#include "decoding/realmedia_reader.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/error_code.h"
#include "decoding/slice_tables.h"
#include "tests/decoding/reader_harness.h"
#include "tests/support/fixture_writer.h"

namespace tonvert {
namespace {

using test::Layout;
using test::RaHeader;
using test::RandomBytes;
using test::ReaderOptions;
using test::ReaderRun;
using test::RmFile;
using test::RmPacket;
using test::RunReader;

constexpr uint16_t kAudio = 1;

std::vector<RmPacket> Packets(const std::string& audio, size_t frameSize, uint16_t stream = kAudio) {
  return test::FramesToPackets(stream, audio, frameSize);
}

RmPacket Packet(uint16_t stream, const std::string& payload) {
  RmPacket packet;
  packet.stream = stream;
  packet.payload = payload;
  return packet;
}

std::string RmWith(const RaHeader& h, const std::vector<RmPacket>& packets) {
  return RmFile().Rmf().Prop().AudioMdpr(kAudio, h).Data(packets).str();
}

std::vector<std::string> FramesOf(const std::string& gathered, size_t frameSize) {
  std::vector<std::string> frames;
  for (size_t at = 0; at < gathered.size(); at += frameSize) frames.push_back(gathered.substr(at, frameSize));
  return frames;
}

// The group with its 96 blocks of G × 2 / 96 nibbles in playing order; the
// nibbles after the last block stay.
std::string SiprPlayingOrder(const std::string& group) {
  std::string nibbles;
  for (unsigned char byte : group) nibbles += {static_cast<char>(byte & 0x0F), static_cast<char>(byte >> 4)};
  const size_t block = nibbles.size() / 96;
  std::string ordered = nibbles;
  for (size_t k = 0; k < 96; ++k) ordered.replace(k * block, block, nibbles.substr(SliceOrder96[k] * block, block));
  std::string bytes;
  for (size_t n = 0; n < ordered.size(); n += 2) bytes += static_cast<char>(ordered[n] | (ordered[n + 1] << 4));
  return bytes;
}

TEST(RealMediaReader, SingleFramePacketsAreDecodedOnTheirOwn) {
  // frameSize 0 is what another muxer writes for 14.4 streams.
  for (uint16_t frameSize : {20, 0}) {
    const std::string audio = RandomBytes(100, 1);
    const ReaderRun run = RunReader(RmWith(Layout(1, frameSize), Packets(audio, 20)));
    ASSERT_TRUE(run.parsed);
    ASSERT_FALSE(run.endedEarly);
    EXPECT_EQ(run.decodeLengths, std::vector<uint32_t>(5, 20)) << frameSize;
    EXPECT_EQ(run.progress, (std::vector<int>{20, 40, 60, 80, 100}));
    EXPECT_EQ(FramesOf(audio, 20), run.frames);
    EXPECT_EQ(run.total, 200u);
  }
}

// Each packet is one frame whatever its length, and the next header is read
// right after it.
TEST(RealMediaReader, SingleFramePayloadsOfVaryingLength) {
  RaHeader h = Layout(1, 418);
  std::vector<RmPacket> packets;
  for (size_t length : {417, 418, 417, 3000}) packets.push_back(Packet(kAudio, RandomBytes(length, uint32_t(length))));
  const ReaderRun run = RunReader(RmWith(h, packets));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.decodeLengths, (std::vector<uint32_t>{417, 418, 417, 3000}));
  for (size_t k = 0; k < packets.size(); ++k) EXPECT_EQ(run.frames[k], packets[k].payload);
  EXPECT_EQ(run.progress.back(), 100);
}

TEST(RealMediaReader, TwelveFramesOf228BytesUse19ByteSlices) {
  const std::string audio = RandomBytes(2 * 2736, 2);
  const ReaderRun run = RunReader(RmWith(Layout(12, 228), Packets(audio, 228)));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.info.sliceSize, 19u);
  EXPECT_EQ(run.info.sliceCount, 144);
  EXPECT_EQ(run.progress, (std::vector<int>{50, 100}));
  ASSERT_EQ(run.decodeLengths, std::vector<uint32_t>(24, 228));
  EXPECT_EQ(run.frames[1].substr(0, 38), audio.substr(1368, 38));
  for (int g = 0; g < 2; ++g) {
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(run.frames[g * 12 + i], test::SixColumnFrame(audio.substr(g * 2736, 2736), i)) << g << " " << i;
    }
  }
}

TEST(RealMediaReader, SixFramesOf192BytesUse96SlicesOf12Bytes) {
  const std::string audio = RandomBytes(1152, 3);
  const ReaderRun run = RunReader(RmWith(Layout(6, 192), Packets(audio, 192)));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.info.sliceSize, 12u);
  EXPECT_EQ(run.info.sliceCount, 96);
  ASSERT_EQ(run.decodeLengths, std::vector<uint32_t>(6, 192));
  EXPECT_EQ(run.frames[0].substr(0, 12), audio.substr(756, 12));
  std::string gathered;
  for (int k = 0; k < 96; ++k) gathered += audio.substr(SliceOrder96[k] * 12, 12);
  EXPECT_EQ(run.frames, FramesOf(gathered, 192));
  EXPECT_EQ(SiprPlayingOrder(audio), gathered);
}

// Groups of whole sipr sub-packets are no multiple of 96 bytes: their order is
// restored nibble by nibble.
TEST(RealMediaReader, SiprGroupsOfOtherSizesAreReorderedByNibbles) {
  for (uint16_t frameSize : {232, 228, 296, 240}) {
    const std::string audio = RandomBytes(2 * 6 * frameSize, frameSize);
    const ReaderRun run = RunReader(RmWith(Layout(6, frameSize), Packets(audio, frameSize)));
    ASSERT_FALSE(run.endedEarly);
    ASSERT_EQ(run.decodeLengths, std::vector<uint32_t>(12, frameSize));
    std::vector<std::string> expected = FramesOf(SiprPlayingOrder(audio.substr(0, 6 * frameSize)), frameSize);
    const std::vector<std::string> second = FramesOf(SiprPlayingOrder(audio.substr(6 * frameSize)), frameSize);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(run.frames, expected) << frameSize;
  }
}

TEST(RealMediaReader, FramesLeftAtTheEndOfADataChunkAreDropped) {
  const std::string audio = RandomBytes(30 * 228, 4);
  const ReaderRun run = RunReader(RmWith(Layout(12, 228), Packets(audio, 228)));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.decodeLengths.size(), 24u);
  EXPECT_EQ(run.progress, (std::vector<int>{50, 100}));
}

// A file cut short ends inside a group that misses its last packets: like
// any group with missing bytes, it is decoded when half of it is there.
TEST(RealMediaReader, AGroupCutByTheEndOfTheFileNeedsHalfOfItsBytes) {
  const std::string audio = RandomBytes(36 * 228, 20);
  const std::string whole = RmWith(Layout(12, 228), Packets(audio, 228));
  const size_t packet = 12 + 228;
  struct Case {
    size_t packetsKept;  // of the third group, the next one cut in the middle
    size_t decodes;
    uint32_t partial;
  } cases[] = {{8, 36, 1}, {4, 24, 0}};
  for (const Case& c : cases) {
    const size_t cut = whole.size() - (12 - c.packetsKept) * packet + 100;
    const ReaderRun run = RunReader(whole.substr(0, cut));
    ASSERT_FALSE(run.endedEarly);
    EXPECT_TRUE(run.parseDamage.endsEarly);
    ASSERT_EQ(run.decodeLengths.size(), c.decodes) << c.packetsKept;
    EXPECT_EQ(run.damage.groupsPartial, c.partial) << c.packetsKept;
    if (c.partial == 0) continue;
    std::string third = audio.substr(2 * 2736);
    third.replace(c.packetsKept * 228, std::string::npos, std::string((12 - c.packetsKept) * 228, '\0'));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(run.frames[24 + i], test::SixColumnFrame(third, i)) << i;
  }
}

TEST(RealMediaReader, LessThanOneGroupDecodesNothingAndLeavesTheBar) {
  const ReaderRun run = RunReader(RmWith(Layout(12, 228), Packets(RandomBytes(11 * 228, 4), 228)));
  ASSERT_TRUE(run.parsed);
  EXPECT_FALSE(run.endedEarly);
  EXPECT_TRUE(run.decodeLengths.empty());
  EXPECT_TRUE(run.progress.empty());
  EXPECT_EQ(run.total, 0u);
}

TEST(RealMediaReader, AGroupNeverContinuesIntoTheNextDataChunk) {
  const std::string audio = RandomBytes(36 * 228, 5);
  const std::vector<RmPacket> all = Packets(audio, 228);
  const std::string file = RmFile()
                               .Rmf()
                               .AudioMdpr(kAudio, Layout(12, 228))
                               .Data({all.begin(), all.begin() + 18})
                               .Data({all.begin() + 18, all.end()})
                               .str();
  const ReaderRun run = RunReader(file);
  ASSERT_FALSE(run.endedEarly);
  ASSERT_EQ(run.decodeLengths.size(), 24u);
  EXPECT_EQ(run.frames[12], test::SixColumnFrame(audio.substr(18 * 228, 2736), 0));
  EXPECT_EQ(run.progress, (std::vector<int>{33, 66}));
}

TEST(RealMediaReader, PacketsOfOtherStreamsAreSkippedInsideAGroup) {
  const std::string audio = RandomBytes(2736, 6);
  std::vector<RmPacket> packets;
  for (const RmPacket& p : Packets(audio, 228)) {
    packets.push_back(p);
    packets.push_back(Packet(2, RandomBytes(packets.size() * 7 % 300, 9)));
  }
  const std::string file =
      RmFile().Rmf().Prop().AudioMdpr(kAudio, Layout(12, 228)).Mdpr(2, std::string(40, 'v')).Data(packets).str();
  const ReaderRun run = RunReader(file);
  ASSERT_FALSE(run.endedEarly);
  ASSERT_EQ(run.decodeLengths.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(run.frames[i], test::SixColumnFrame(audio, i));
}

// With interleaving a frame is frameSize bytes: a shorter payload is
// zero-filled, a longer one cut, and the next header read after the packet.
TEST(RealMediaReader, InterleavedPayloadsThatAreNotOneFrame) {
  const std::string audio = RandomBytes(2 * 2736, 7);
  std::vector<RmPacket> packets = Packets(audio, 228);
  packets[12 + 3].payload.resize(100);  // in the second group, over the first group's bytes
  packets[12 + 5].payload += RandomBytes(150, 8);
  std::string group = audio.substr(2736);
  group.replace(3 * 228 + 100, 128, std::string(128, '\0'));
  const ReaderRun run = RunReader(RmWith(Layout(12, 228), packets));
  ASSERT_FALSE(run.endedEarly);
  ASSERT_EQ(run.decodeLengths, std::vector<uint32_t>(24, 228));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(run.frames[12 + i], test::SixColumnFrame(group, i)) << i;
}

TEST(RealMediaReader, OtherInterleaveFactorsDecodeTheFramesInStoredOrder) {
  const std::string audio = RandomBytes(4 * 50, 10);
  const ReaderRun run = RunReader(RmWith(Layout(4, 50), Packets(audio, 50)));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.info.sliceSize, 0u);
  EXPECT_EQ(run.info.sliceCount, 0);
  EXPECT_EQ(run.frames, FramesOf(audio, 50));
}

TEST(RealMediaReader, TheStopIsTestedBeforeEachPayloadOfTheStream) {
  const std::string audio = RandomBytes(100, 11);
  ReaderOptions options;
  options.stopAtProgressCall = 2;
  const ReaderRun run = RunReader(RmWith(Layout(1, 20), Packets(audio, 20)), options);
  EXPECT_TRUE(run.endedEarly);
  EXPECT_EQ(run.endCode, 0);
  EXPECT_TRUE(run.stopped);
  EXPECT_EQ(run.decodeLengths.size(), 2u);
  EXPECT_EQ(run.progress, (std::vector<int>{20, 40}));
}

TEST(RealMediaReader, AnOddTotalGetsAPadByteInAFileOnly) {
  for (OutputSink sink : {OutputSink::FileQuiet, OutputSink::Playback}) {
    RaHeader h = Layout(1, 21);
    h.bitsPerSample = 8;
    ReaderOptions options;
    options.sink = sink;
    const ReaderRun run = RunReader(RmWith(h, Packets(RandomBytes(63, 12), 21)), options);
    ASSERT_FALSE(run.endedEarly);
    EXPECT_EQ(run.total, 63u);
    EXPECT_EQ(run.output.size(), sink == OutputSink::Playback ? 0u : 64u);
  }
}

// A broken packet is passed over to the next plausible one; a file that ends
// early is decoded to its end. No read goes past the file or the chunk, and
// nothing hangs.
TEST(RealMediaReader, BrokenPacketsAreSkippedAndShortFilesReadToTheirEnd) {
  const std::string audio = RandomBytes(100, 13);
  struct Case {
    const char* what;
    std::string file;
    std::vector<size_t> frames;  // which frames of the audio are decoded
    uint32_t regionsSkipped;
    bool endsEarly;
  };
  std::vector<RmPacket> shortLength = Packets(audio, 20);
  shortLength[2].length = 4;
  std::vector<RmPacket> undeclared = Packets(audio, 20);
  undeclared[1].stream = 7;
  const std::string whole = RmWith(Layout(1, 20), Packets(audio, 20));
  std::string zeroSize = whole;
  zeroSize.replace(zeroSize.find("DATA") + 4, 4, std::string(4, '\0'));
  std::string overwritten = whole;
  overwritten[overwritten.find("DATA") + 18 + 3 * 32] = '\x5a';  // the version of packet 3
  const Case cases[] = {
      {"length below 12", RmWith(Layout(1, 20), shortLength), {0, 1, 3, 4}, 1, false},
      {"a stream no MDPR declares", RmWith(Layout(1, 20), undeclared), {0, 2, 3, 4}, 1, false},
      {"a byte of a header overwritten", overwritten, {0, 1, 2, 4}, 1, false},
      {"last packet cut by the end of the file", whole.substr(0, whole.size() - 5), {0, 1, 2, 3}, 1, true},
      {"more packets announced than stored",
       RmFile().Rmf().AudioMdpr(kAudio, Layout(1, 20)).Data(Packets(audio, 20), 4000000000u).str(),
       {0, 1, 2, 3, 4},
       0,
       true},
      {"DATA chunk of size 0 runs to the end of the file", zeroSize, {0, 1, 2, 3, 4}, 0, false},
  };
  for (const Case& c : cases) {
    const ReaderRun run = RunReader(c.file);
    ASSERT_TRUE(run.parsed) << c.what;
    EXPECT_FALSE(run.endedEarly) << c.what;
    ASSERT_EQ(run.decodeLengths.size(), c.frames.size()) << c.what;
    for (size_t k = 0; k < c.frames.size(); ++k) EXPECT_EQ(run.frames[k], audio.substr(20 * c.frames[k], 20)) << c.what;
    EXPECT_EQ(run.parseDamage.regionsSkipped, c.regionsSkipped) << c.what;
    EXPECT_EQ(run.parseDamage.endsEarly, c.endsEarly) << c.what;
    EXPECT_EQ(run.damage.audioBytesConverted, 20 * c.frames.size()) << c.what;
  }
}

// Empty or short packets inside interleaved groups: a group is decoded from
// what is there only when at least half of its bytes are, so that the
// output stays in proportion to the data read.
TEST(RealMediaReader, InterleavedGroupsWithMissingBytesNeedHalfOfThem) {
  const std::string audio = RandomBytes(3 * 2736, 17);
  std::vector<RmPacket> packets = Packets(audio, 228);
  for (int i = 0; i < 6; ++i) packets[i].payload.clear();    // group 0: half of it there
  for (int i = 12; i < 19; ++i) packets[i].payload.clear();  // group 1: less than half
  packets[24 + 4].payload.resize(200);                       // group 2: nearly whole
  const ReaderRun run = RunReader(RmWith(Layout(12, 228), packets));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.decodeLengths.size(), 24u);
  std::string group0 = audio.substr(0, 2736);
  group0.replace(0, 6 * 228, std::string(6 * 228, '\0'));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(run.frames[i], test::SixColumnFrame(group0, i)) << i;
  EXPECT_EQ(run.damage.groupsPartial, 2u);
  EXPECT_EQ(run.damage.groupsDropped, 1u);
  EXPECT_EQ(run.damage.audioBytesConverted, 6u * 228 + 2736 - 28);
}

// 8000 empty packets in groups of 12 carry no audio and give none.
TEST(RealMediaReader, EmptyInterleavedPacketsGiveNoAudio) {
  std::vector<RmPacket> packets = Packets(RandomBytes(2736, 18), 228);
  packets.resize(8000, packets[1]);
  for (size_t i = 12; i < packets.size(); ++i) packets[i].payload.clear();
  const ReaderRun run = RunReader(RmWith(Layout(12, 228), packets));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.decodeLengths.size(), 12u);
  EXPECT_EQ(run.damage.groupsDropped, 666u);
}

// After a damaged stretch inside a group of a stream that flags the first
// packet of each group, the packets up to the next flagged one are that
// group's last: each frame keeps its own place, the lost one zero-filled,
// and the group after it starts at its flagged packet. So when the stream's
// very first packet is lost.
TEST(RealMediaReader, AfterADamagedStretchTheGroupsLastPacketsKeepTheirPlaces) {
  const std::string audio = RandomBytes(3 * 2736, 19);
  for (const size_t lost : {size_t{14}, size_t{0}}) {
    SCOPED_TRACE(lost);
    std::vector<RmPacket> packets = test::FramesToPackets(kAudio, audio, 228, 12, 20);
    packets[lost].version = 7;
    const ReaderRun run = RunReader(RmWith(Layout(12, 228), packets));
    ASSERT_FALSE(run.endedEarly);
    EXPECT_EQ(run.parseDamage.regionsSkipped, 1u);
    ASSERT_EQ(run.decodeLengths.size(), 36u);
    std::string expected = audio;
    expected.replace(lost * 228, 228, std::string(228, '\0'));
    for (size_t g = 0; g < 3; ++g) {
      for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(run.frames[g * 12 + i], test::SixColumnFrame(expected.substr(g * 2736, 2736), i)) << g << " " << i;
      }
    }
    EXPECT_EQ(run.damage.groupsPartial, 1u);
    EXPECT_EQ(run.damage.groupsDropped, 0u);
  }
}

// A damaged stretch across two groups' border: the packets the stretch's
// bytes held place the ones after it, so the next group keeps its own
// packets in their places, its lost start zero-filled, and none of the group
// before it; that group goes by the half-present rule. Where the stream's
// timestamps contradict the count (the stretch held something else), the
// packets after it are no group's end: they wait for the next flagged one.
TEST(RealMediaReader, AfterAStretchAcrossGroupsEachPacketKeepsItsGroupAndPlace) {
  const std::string audio = RandomBytes(4 * 2736, 23);
  struct Case {
    const char* name;
    std::vector<int> lost;  // packets (12 a group) whose headers are damaged
    bool stampsContradict;  // the packet after the stretch stamped as a later group
    std::vector<int> decodedGroups;
    uint32_t partial, dropped;
  };
  const Case cases[] = {
      {"two lost of group 1, one of group 2", {22, 23, 24}, false, {0, 1, 2, 3}, 2, 0},
      {"nine lost of group 1, two of group 2", {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}, false, {0, 2, 3}, 1, 1},
      {"stamps contradict the count", {15}, true, {0, 2, 3}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RmPacket> packets = test::FramesToPackets(kAudio, audio, 228, 12, 20);
    std::string zeroed = audio;
    for (const int lost : c.lost) {
      packets[lost].version = 7;
      zeroed.replace(size_t(lost) * 228, 228, std::string(228, '\0'));
    }
    if (c.stampsContradict) packets[c.lost.back() + 1].timestamp = packets[36].timestamp;
    const ReaderRun run = RunReader(RmWith(Layout(12, 228), packets));
    ASSERT_FALSE(run.endedEarly);
    EXPECT_EQ(run.parseDamage.regionsSkipped, 1u);
    ASSERT_EQ(run.decodeLengths.size(), 12 * c.decodedGroups.size());
    for (size_t k = 0; k < c.decodedGroups.size(); ++k) {
      const std::string group = zeroed.substr(size_t(c.decodedGroups[k]) * 2736, 2736);
      for (int i = 0; i < 12; ++i) EXPECT_EQ(run.frames[12 * k + i], test::SixColumnFrame(group, i)) << k << " " << i;
    }
    EXPECT_EQ(run.damage.groupsPartial, c.partial);
    EXPECT_EQ(run.damage.groupsDropped, c.dropped);
  }
}

// In a stream that flags its groups' starts, a packet lost inside a group is
// that group's damage: the group after it gets its own packets in their own
// places. A packet repeated right after itself makes its group one too many:
// the repeat is the muxer's, left out, and every group is whole.
TEST(RealMediaReader, APacketLostOrRepeatedInsideAGroupStaysThatGroupsDamage) {
  const std::string audio = RandomBytes(3 * 2736, 23);
  const struct {
    const char* what;
    bool repeated;
    size_t at;
    uint32_t groupsPartial, packetsRepeated;
  } cases[] = {
      {"lost", false, 14, 1, 0},
      {"repeated", true, 14, 0, 1},
      {"repeated in the first group", true, 3, 0, 1},
      {"a group's start repeated", true, 12, 0, 1},
      {"a group's last packet repeated", true, 23, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RmPacket> packets = test::FramesToPackets(kAudio, audio, 228, 12, 20);
    if (c.repeated) {
      packets.insert(packets.begin() + static_cast<std::ptrdiff_t>(c.at), packets[c.at]);
    } else {
      packets.erase(packets.begin() + static_cast<std::ptrdiff_t>(c.at));
    }
    const ReaderRun run = RunReader(RmWith(Layout(12, 228), packets));
    ASSERT_FALSE(run.endedEarly);
    ASSERT_EQ(run.decodeLengths.size(), 36u);
    for (size_t g = 0; g < 3; ++g) {
      if (!c.repeated && g == c.at / 12) continue;  // the group that lost a packet
      for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(run.frames[g * 12 + i], test::SixColumnFrame(audio.substr(g * 2736, 2736), i)) << g << " " << i;
      }
    }
    EXPECT_EQ(run.damage.groupsPartial, c.groupsPartial);
    EXPECT_EQ(run.damage.groupsDropped, 0u);
    EXPECT_EQ(run.parseDamage.packetsRepeated, c.packetsRepeated);
  }
}

// A packet repeated right after itself, byte for byte, is the muxer's where
// the stream shows it: timestamps that rose at every packet, or a chunk
// holding more packets than its count says. Where every packet is stamped
// alike and the count holds the repeat (digital silence from ffmpeg), or a
// byte differs, it is audio and decoded as often as it stands. A repeat that
// the count holds takes its place in it.
TEST(RealMediaReader, APacketRepeatedIsLeftOutOnlyWhereTheStreamShowsItIsTheMuxers) {
  const struct {
    const char* what;
    bool stampedAlike;
    bool countWithoutIt;
    bool byteDiffers;
    uint32_t repeated;
  } cases[] = {
      {"timestamps rising", false, false, false, 1},
      {"stamped alike, count without it", true, true, false, 1},
      {"stamped alike, count with it", true, false, false, 0},
      {"timestamps rising, a byte differs", false, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RmPacket> packets = Packets(RandomBytes(200, 29), 20);
    if (c.stampedAlike) {
      for (RmPacket& packet : packets) packet.timestamp = 0;
    }
    const uint32_t count = static_cast<uint32_t>(packets.size());
    packets.insert(packets.begin() + 4, packets[3]);
    if (c.byteDiffers) packets[4].payload[7] ^= 1;
    const std::optional<uint32_t> packetCount = c.countWithoutIt ? std::optional<uint32_t>(count) : std::nullopt;
    // An index chunk after the packets: a repeat the count holds leaves it unread.
    const ReaderRun run = RunReader(RmFile()
                                        .Rmf()
                                        .Prop()
                                        .AudioMdpr(kAudio, Layout(1, 20))
                                        .Data(packets, packetCount)
                                        .Chunk("INDX", std::string(10, '\0'))
                                        .str());
    ASSERT_FALSE(run.endedEarly);
    EXPECT_EQ(run.decodeLengths.size(), packets.size() - c.repeated);
    EXPECT_EQ(run.parseDamage.packetsRepeated, c.repeated);
    EXPECT_EQ(run.parseDamage.packetCountsWrong, 0u);
    EXPECT_EQ(run.parseDamage.regionsSkipped, 0u);
  }
}

// A frame the module refuses is lost audio, as long as the module says: the
// test module refuses a frame that begins with "reject", 20 bytes being 20
// sample frames at 8000 Hz.
TEST(RealMediaReader, TheAudioOfAFrameTheModuleRefusesIsLost) {
  std::vector<RmPacket> packets = Packets(RandomBytes(100, 24), 20);
  packets[2].payload.replace(0, 6, "reject");
  const ReaderRun run = RunReader(RmWith(Layout(1, 20), packets));
  ASSERT_FALSE(run.endedEarly);
  EXPECT_EQ(run.total, 4u * 40);
  EXPECT_DOUBLE_EQ(run.damage.secondsLostInFrames, 20.0 / 8000);
  EXPECT_TRUE(IsDamaged(run.damage));
  EXPECT_DOUBLE_EQ(RunReader(RmWith(Layout(1, 20), Packets(RandomBytes(100, 24), 20))).damage.secondsLostInFrames, 0);
}

// At 1 Hz the stream's own estimate of one frame's PCM is a byte or two; the
// buffer still holds all that a module may write for the frame.
TEST(RealMediaReader, ThePcmBufferHoldsAWholeFrameWhateverTheRateSays) {
  RaHeader ra = Layout(1, 5000);
  RaHeader rm = Layout(1, 0);
  for (RaHeader* h : {&ra, &rm}) {
    h->sampleRate = 1;
    h->channels = 2;
  }
  const std::string audio = RandomBytes(20000, 16);
  const ReaderRun fromRa = RunReader(test::RaFile(ra, audio.substr(0, 5000)));
  const ReaderRun fromRm = RunReader(RmWith(rm, {Packet(kAudio, audio)}));
  ASSERT_FALSE(fromRa.endedEarly);
  ASSERT_FALSE(fromRm.endedEarly);
  EXPECT_EQ(fromRa.total, 4 * 5000u);
  EXPECT_EQ(fromRm.total, 4 * 20000u);
  EXPECT_EQ(fromRm.output.substr(0, 4), (std::string{audio[0], 0, audio[0], char(0x80)}));
}

}  // namespace
}  // namespace tonvert
