// The genr and variable-frame readers of version-5 streams, with the test
// codec module: which bytes each Decode call receives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decoding/generic_deinterleave.h"
#include "decoding/stream_layout.h"
#include "decoding/variable_frames.h"
#include "tests/decoding/reader_harness.h"
#include "tests/support/fixture_writer.h"

namespace tonvert::test {
namespace {

// Packets "A0", "B0", ... : packet k is two bytes naming it.
std::vector<std::string> NamedPackets(size_t count, size_t size) {
  std::vector<std::string> packets;
  for (size_t k = 0; k < count; ++k) {
    std::string packet(size, static_cast<char>('a' + k % 26));
    packet[0] = static_cast<char>('A' + k / 26);
    packets.push_back(packet);
  }
  return packets;
}

TEST(GenericDeinterleave, EvenStoredFramesFillTheFirstHalfOfEachColumn) {
  struct Case {
    uint16_t rows, perFrame;
    std::vector<int> storedOrder;  // the packet at each stored place
  } cases[] = {
      {4, 2, {0, 4, 2, 6, 1, 5, 3, 7}},
      {3, 2, {0, 3, 2, 5, 1, 4}},  // odd rows: the even frames take (rows + 1) / 2 places
      {1, 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> packets = NamedPackets(size_t{c.rows} * c.perFrame, 2);
    std::string stored;
    for (int k : c.storedOrder) stored += packets[k];
    EXPECT_EQ(GenrGroup(packets, c.rows, c.perFrame), stored) << c.rows << " rows";
    std::string out(stored.size(), '?');
    DeinterleaveGeneric(reinterpret_cast<const uint8_t*>(stored.data()), reinterpret_cast<uint8_t*>(out.data()), c.rows,
                        static_cast<uint16_t>(2 * c.perFrame), 2);
    std::string playing;
    for (const std::string& p : packets) playing += p;
    EXPECT_EQ(out, playing) << c.rows << " rows";
  }
}

RaHeader GenrHeader(uint16_t rows, uint16_t frameSize, uint16_t subPacketSize) {
  RaHeader h = Version5Header();
  h.interleaverId = "genr";
  h.interleaveFactor = rows;
  h.frameSize = frameSize;
  h.extra44 = uint32_t{subPacketSize} << 16;
  return h;
}

// Two whole groups and part of a third, which is not decoded.
TEST(GenericReaders, DecodeEveryPacketOfWholeGroupsInPlayingOrder) {
  const uint16_t rows = 4, perFrame = 3, subPacket = 4;
  const RaHeader h = GenrHeader(rows, perFrame * subPacket, subPacket);
  const std::vector<std::string> packets = NamedPackets(2 * rows * perFrame, subPacket);
  std::string audio;
  for (size_t g = 0; g < 2; ++g) {
    audio +=
        GenrGroup({packets.begin() + g * rows * perFrame, packets.begin() + (g + 1) * rows * perFrame}, rows, perFrame);
  }
  audio += std::string(2 * perFrame * subPacket, 'z');
  const std::string rm = RmFile().Rmf().AudioMdpr(0, h).Data(FramesToPackets(0, audio, h.frameSize, rows)).str();
  for (const std::string& file : {RaFile(h, audio), rm}) {
    const ReaderRun run = RunReader(file);
    ASSERT_TRUE(run.parsed);
    ASSERT_EQ(run.frames.size(), packets.size());
    for (size_t k = 0; k < packets.size(); ++k) EXPECT_EQ(run.frames[k], packets[k]) << k;
  }
}

// A stored frame lost or repeated inside a genr group is that group's damage:
// the groups after it are whole, their packets in playing order.
TEST(GenericReaders, AFrameLostOrRepeatedInsideAGroupLeavesTheNextGroupsWhole) {
  const uint16_t rows = 4, perFrame = 3, subPacket = 4;
  const RaHeader h = GenrHeader(rows, perFrame * subPacket, subPacket);
  const size_t perGroup = size_t{rows} * perFrame;
  const std::vector<std::string> packets = NamedPackets(4 * perGroup, subPacket);
  std::string audio;
  for (size_t g = 0; g < 4; ++g) {
    audio += GenrGroup({packets.begin() + g * perGroup, packets.begin() + (g + 1) * perGroup}, rows, perFrame);
  }
  for (const bool repeated : {false, true}) {
    SCOPED_TRACE(repeated ? "repeated" : "lost");
    std::vector<RmPacket> stored = FramesToPackets(0, audio, h.frameSize, rows);
    if (repeated) {
      stored.insert(stored.begin() + 5, stored[5]);
    } else {
      stored.erase(stored.begin() + 5);
    }
    const ReaderRun run = RunReader(RmFile().Rmf().AudioMdpr(0, h).Data(stored).str());
    ASSERT_FALSE(run.endedEarly);
    ASSERT_EQ(run.frames.size(), packets.size());
    for (size_t k = 0; k < perGroup; ++k) EXPECT_EQ(run.frames[k], packets[k]) << k;
    for (size_t k = 2 * perGroup; k < packets.size(); ++k) EXPECT_EQ(run.frames[k], packets[k]) << k;
  }
}

// A genr group of 12 or 6 frames smaller than the slice tables' 144 or 96
// slices is cut into its packets like any other (no slice geometry).
TEST(GenericReaders, SmallGroupsOfTwelveOrSixFrames) {
  for (const uint16_t rows : {12, 6}) {
    const RaHeader h = GenrHeader(rows, 4, 2);
    const std::vector<std::string> packets = NamedPackets(size_t{rows} * 2, 2);
    const std::string audio = GenrGroup(packets, rows, 2);
    const ReaderRun run =
        RunReader(RmFile().Rmf().AudioMdpr(0, h).Data(FramesToPackets(0, audio, h.frameSize, rows)).str());
    ASSERT_TRUE(run.parsed) << rows;
    EXPECT_FALSE(run.endedEarly) << rows;
    EXPECT_EQ(run.frames, packets) << rows;
    EXPECT_EQ(run.info.sliceCount, 0) << rows;
  }
}

// Each frame of each block is one Decode call, in .ra (blocks one after the
// other, a cut last block not decoded) and .rm (a block a packet).
TEST(VariableFrameReaders, DecodeEveryFrameOfEveryBlock) {
  RaHeader h = Version5Header();
  h.interleaverId = "vbrf";
  h.interleaveFactor = 1;
  h.frameSize = 0;
  const std::vector<std::vector<std::string>> blocks = {{"one", "two22"}, {"three"}, {"f", "ou", "r!!"}};
  std::string audio;
  std::vector<RmPacket> packets;
  std::vector<std::string> frames;
  for (const auto& b : blocks) {
    audio += VariableFrameBlock(b);
    RmPacket packet;
    packet.payload = VariableFrameBlock(b);
    packets.push_back(packet);
    frames.insert(frames.end(), b.begin(), b.end());
  }
  const ReaderRun ra = RunReader(RaFile(h, audio + VariableFrameBlock({"cut at the end"}).substr(0, 9)));
  EXPECT_EQ(ra.frames, frames);
  const ReaderRun rm = RunReader(RmFile().Rmf().AudioMdpr(0, h).Data(packets).str());
  EXPECT_EQ(rm.frames, frames);
}

// In a .ra file the blocks follow each other: a table of no frames ends the
// audio that can be found, and the source ends early.
TEST(VariableFrameReaders, ATableOfNoFramesEndsTheRaAudioEarly) {
  RaHeader h = Version5Header();
  h.interleaverId = "vbrf";
  h.interleaveFactor = 1;
  h.frameSize = 0;
  const std::string audio = VariableFrameBlock({"one", "two22"}) + std::string(2, '\0') + VariableFrameBlock({"three"});
  const ReaderRun run = RunReader(RaFile(h, audio));
  EXPECT_EQ(run.frames, (std::vector<std::string>{"one", "two22"}));
  EXPECT_TRUE(run.damage.endsEarly);
  EXPECT_FALSE(RunReader(RaFile(h, VariableFrameBlock({"three"}))).damage.endsEarly);
}

// A block is its packet's: the frames it holds whole are decoded, the frames
// its end cuts short are lost, and so is a block whose table does not fit,
// each counted as the longest frame decoded (the test module gives a sample
// frame a byte, 8000 a second).
TEST(VariableFrameReaders, FramesABlockCutsShortAreLost) {
  RaHeader h = Version5Header();
  h.interleaverId = "vbrf";
  h.interleaveFactor = 1;
  h.frameSize = 0;
  const std::string cut = VariableFrameBlock({"abc", "defgh", "ij"});
  const std::vector<std::string> payloads = {VariableFrameBlock({"one", "two22"}), cut.substr(0, cut.size() - 3),
                                             std::string("\x00\x30\x00", 3), VariableFrameBlock({"three"})};
  std::vector<RmPacket> packets;
  for (const std::string& payload : payloads) {
    RmPacket packet;
    packet.payload = payload;
    packets.push_back(packet);
  }
  const ReaderRun run = RunReader(RmFile().Rmf().AudioMdpr(0, h).Data(packets).str());
  EXPECT_EQ(run.frames, (std::vector<std::string>{"one", "two22", "abc", "three"}));
  // "defgh" and "ij", and the block of three frames whose table runs past its packet.
  EXPECT_DOUBLE_EQ(run.damage.secondsLostInFrames, 3 * 5 / 8000.0);
}

TEST(StreamLayoutSupported, GenericGroupsNeedWholePacketsAndABoundedGroup) {
  struct Case {
    const char* what;
    uint16_t rows, frameSize, subPacketSize;
    uint32_t codecDataSize;
    bool supported;
  } cases[] = {
      {"cook 16 x 465 in 93-byte packets", 16, 465, 93, 16, true},
      {"no packet size", 16, 465, 0, 0, false},
      {"packets that do not divide the frame", 16, 465, 94, 0, false},
      {"a group beyond the bound", 40000, 60000, 100, 0, false},
      {"codec data the record does not hold", 16, 465, 93, kMaxCodecDataSize + 1, false},
  };
  for (const Case& c : cases) {
    for (uint32_t signature : {kSignatureRealAudio, kSignatureRealMedia}) {
      StreamInfo info{};
      info.signature = signature;
      std::strcpy(info.interleaverId, "genr");
      info.interleaveFactor = c.rows;
      info.frameSize = c.frameSize;
      info.subPacketSize = c.subPacketSize;
      info.codecDataSize = c.codecDataSize;
      info.sampleRate = 44100;
      info.bitsPerSample = 16;
      info.channels = 2;
      EXPECT_EQ(StreamLayoutSupported(info), c.supported) << c.what;
    }
  }
}

}  // namespace
}  // namespace tonvert::test
