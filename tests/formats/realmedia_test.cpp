#include "formats/realmedia.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/conversion_state.h"
#include "platform/file.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/stream_expect.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::RaHeader;
using test::RmFile;
using test::RmPacket;

bool Parse(const std::string& bytes, StreamInfo& info) {
  platform::File* file = platform::FileOpenRead(test::WriteFixture("a.rm", bytes).c_str());
  State().lastError = 0;
  const bool ok = ParseRealMedia(file, info);
  platform::FileClose(file);
  return ok;
}

RaHeader Audio(const char* codec, uint16_t rate = 8000) {
  RaHeader h;
  h.codecName = codec;
  h.sampleRate = rate;
  h.audioBytes = 999999;  // replaced by the packet count walk
  h.bitRateValue = 120000;
  return h;
}

std::vector<RmPacket> Packets(uint16_t stream, int count, size_t payload) {
  std::vector<RmPacket> packets;
  for (int i = 0; i < count; ++i) packets.push_back(RmPacket{stream, std::string(payload, 'p')});
  return packets;
}

TEST(RealMedia, ContentFirstSelectsTheFirstAudioStream) {
  const std::string bytes = RmFile()
                                .Rmf()
                                .Cont("T", "A", "C", "comment")
                                .AudioMdpr(1, Audio("one"))
                                .AudioMdpr(2, Audio("two"))
                                .Data(Packets(1, 3, 20))
                                .str();
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  EXPECT_EQ(info.audioStream, 1);
  EXPECT_STREQ(info.codecName, "one");
  EXPECT_STREQ(info.title, "T");
  EXPECT_STREQ(info.author, "A");
  EXPECT_STREQ(info.copyright, "C");
  EXPECT_STREQ(info.comment, "comment");
  EXPECT_EQ(info.signature, kSignatureRealMedia);
  EXPECT_EQ(info.headerBase, 0u);
  EXPECT_EQ(info.extraWord, 0);
  EXPECT_EQ(info.extraByte, 0);
  EXPECT_EQ(info.bitRate, 16000u);
  EXPECT_EQ(info.audioBytes, 60u);
}

TEST(RealMedia, WithoutContentTheLastAudioStreamBeforeDataWins) {
  const std::string bytes =
      RmFile().Rmf().AudioMdpr(0, Audio("zero")).AudioMdpr(1, Audio("one")).Data(Packets(1, 2, 10)).str();
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  EXPECT_EQ(info.audioStream, 1);
  EXPECT_STREQ(info.codecName, "one");
  EXPECT_STREQ(info.title, "");
}

TEST(RealMedia, AudioBytesCountOnlyTheSelectedStreamInEveryDataChunk) {
  std::vector<RmPacket> mixed = Packets(0, 4, 20);
  const std::vector<RmPacket> video = Packets(5, 3, 100);
  mixed.insert(mixed.begin() + 2, video.begin(), video.end());
  const std::string bytes =
      RmFile().Rmf().Cont("", "", "").AudioMdpr(0, Audio("a")).Data(mixed).Data(Packets(0, 2, 7)).str();
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  EXPECT_EQ(info.audioBytes, 4u * 20 + 2 * 7);
}

TEST(RealMedia, StreamsThatAreNotAcceptedAreSkipped) {
  RaHeader v5 = Audio("v5");
  v5.version = 0x00050000;
  const std::string shortData = test::EmbeddedRaHeader(Audio("short")).substr(0, 12);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"only a version-5 header", RmFile().Rmf().AudioMdpr(0, v5).Data({}).str()},
      {"12 bytes of type-specific data", RmFile().Rmf().Mdpr(0, shortData).Data({}).str()},
      {"not RealAudio", RmFile().Rmf().Mdpr(0, std::string(40, 'v'), "video/x-pn-realvideo").Data({}).str()},
      {"no chunks at all", RmFile().Rmf().str()},
  };
  for (const Case& c : cases) {
    StreamInfo info;
    EXPECT_FALSE(Parse(c.bytes, info)) << c.what;
    EXPECT_EQ(State().lastError, kErrNoRealAudioStream) << c.what;
  }
}

TEST(RealMedia, RefusedStreamLeavesThePreviousOneSelected) {
  RaHeader v5 = Audio("v5");
  v5.version = 0x00050000;
  const std::string bytes = RmFile().Rmf().AudioMdpr(3, Audio("good")).AudioMdpr(4, v5).Data(Packets(3, 1, 5)).str();
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  EXPECT_EQ(info.audioStream, 3);
  EXPECT_STREQ(info.codecName, "good");
}

TEST(RealMedia, ZeroChunkSizeEndsTheWalk) {
  const std::string bytes = RmFile().Rmf().Chunk("JUNK", "xxxx", 0).AudioMdpr(0, Audio("late")).Data({}).str();
  StreamInfo info;
  EXPECT_FALSE(Parse(bytes, info));
  EXPECT_EQ(State().lastError, kErrNoRealAudioStream);
}

TEST(RealMedia, ContentTextCutByTheEndOfTheFileIs102) {
  const std::string whole = RmFile().Rmf().AudioMdpr(0, Audio("a")).Cont("Title", "Author", "C").str();
  StreamInfo info;
  EXPECT_FALSE(Parse(whole.substr(0, whole.find("Author") - 1), info));
  EXPECT_EQ(State().lastError, kErrReadFile);
}

TEST(RealMedia, LongContentTextKeeps255BytesAndStaysInStep) {
  const std::string longTitle(300, 't');
  const std::string bytes = RmFile().Rmf().Cont(longTitle, "author", "copy").AudioMdpr(0, Audio("a")).Data({}).str();
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  EXPECT_EQ(std::string(info.title), longTitle.substr(0, 255));
  EXPECT_STREQ(info.author, "author");
  EXPECT_STREQ(info.copyright, "copy");
}

TEST(RealMedia, DataChunkAnnouncingMorePacketsThanItHolds) {
  // Ends at the end of the file: nothing past it is added.
  const std::string bytes = RmFile().Rmf().AudioMdpr(0, Audio("a")).Data(Packets(0, 2, 10), 1000000).str();
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  EXPECT_EQ(info.audioBytes, 20u);
}

TEST(RealMedia, PacketsPastTheEndOfTheirChunkAreNotCounted) {
  // The DATA chunk's size covers one packet; the second belongs to no chunk.
  RmFile rm;
  rm.Rmf().AudioMdpr(0, Audio("a"));
  const std::string data = test::Bytes().BE32(2).BE32(0).str();
  const std::string packet = test::Bytes().BE16(0).BE16(22).BE16(0).BE32(0).U8(0).U8(0).Raw(std::string(10, 'x')).str();
  rm.Chunk("DATA", data + packet + packet, 10 + 8 + 22);
  StreamInfo info;
  ASSERT_TRUE(Parse(rm.str(), info));
  EXPECT_EQ(info.audioBytes, 10u);
}

TEST(RealMedia, PacketsThatCannotBeOnesEndTheCount) {
  const std::string packet = test::Bytes().BE16(0).BE16(22).BE16(0).BE32(0).U8(0).U8(0).Raw(std::string(10, 'x')).str();
  struct Case {
    const char* what;
    std::string second;  // the packet after a good one
  } cases[] = {
      {"shorter than its header", test::Bytes().BE16(0).BE16(4).BE16(0).BE32(0).U8(0).U8(0).Raw(packet).str()},
      {"running past the end of the file", test::Bytes().BE16(0).BE16(400).BE16(0).BE32(0).U8(0).U8(0).Raw("abc").str()},
  };
  for (const Case& c : cases) {
    RmFile rm;
    rm.Rmf().AudioMdpr(0, Audio("a"));
    rm.Chunk("DATA", test::Bytes().BE32(3).BE32(0).str() + packet + c.second);
    StreamInfo info;
    ASSERT_TRUE(Parse(rm.str(), info)) << c.what;
    EXPECT_EQ(info.audioBytes, 10u) << c.what;
  }
}

TEST(RealMedia, ChunkHeaderAtTheEndOfTheFile) {
  platform::File* file = platform::FileOpenRead(test::WriteFixture("x", "A").c_str());
  ChunkHeader header{1, 2, 3, 4};
  State().lastError = 0;
  EXPECT_FALSE(ReadChunkHeader(file, header));
  EXPECT_EQ(State().lastError, 0);
  EXPECT_EQ(header.id, 0u);
  EXPECT_EQ(header.size, 0u);
  platform::FileClose(file);
}

// A version-5 cook stream in genr groups, with its codec data.
TEST(RealMedia, RealWorldSampleHoldsAVersion5CookStream) {
  const std::string bytes = test::ReadWholeFile(test::SampleDataDir() + "/Real.rm");
  ASSERT_FALSE(bytes.empty());
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  EXPECT_EQ(info.version, kRealAudioVersion5);
  EXPECT_EQ(info.formatTag, kFormatTagRa5);
  test::ExpectStream(info, {"cook", "genr", 16, 465, 93, 44100, 16, 2});
  EXPECT_EQ(info.flavor, 21);
  ASSERT_EQ(info.codecDataSize, 16u);
  const uint8_t jointStereoSetup[8] = {0x01, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x20};
  EXPECT_EQ(std::memcmp(info.codecData, jointStereoSetup, 8), 0);
  EXPECT_EQ(info.audioStream, 0);
  EXPECT_STREQ(info.title, "A title");
  EXPECT_EQ(info.audioBytes, 0u);  // the sample holds no packets
}

}  // namespace
}  // namespace tonvert
