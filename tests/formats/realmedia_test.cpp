/*
 * Builds .rm files chunk by chunk and checks which audio stream ParseRealMedia selects, how many
 * payload bytes it counts for that stream and what damage it reports. Stream headers go through
 * the RealAudio header parser in embedded mode, and a walk over the DATA packets then replaces the
 * header's own audio byte count. Parse and ParseWithDamage leave the code in `parsed`, to be
 * looked at before the next call. Damage among the packets does not fail a parse by itself; having
 * no usable audio stream does.
 */
#include "formats/realmedia.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/file.h"
#include "tests/support/fault_injection.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/stream_expect.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::RaHeader;
using test::RmFile;
using test::RmPacket;

// The code of the last Parse or ParseWithDamage.
ErrorCode parsed = kNoError;

// No signature is read beforehand, unlike for .ra files: ParseRealMedia starts at the first byte.
bool Parse(const std::string& bytes, StreamInfo& info) {
  platform::File* file = platform::FileOpenRead(test::WriteFixture("a.rm", bytes).c_str());
  parsed = ParseRealMedia(file, info).code;
  platform::FileClose(file);
  return parsed == kNoError;
}

// The codec name doubles as a label by which the tests tell which stream was selected. The stored
// 120000 bytes per minute are 16000 bits per second.
RaHeader Audio(const char* codec, uint16_t rate = 8000) {
  RaHeader h;
  h.codecName = codec;
  h.sampleRate = rate;
  h.audioBytes = 999999;  // replaced by the packet count walk
  h.bitRateValue = 120000;
  return h;
}

// `payload` is the size without the packet header, so the walk should count count * payload bytes
// for the stream.
std::vector<RmPacket> Packets(uint16_t stream, int count, size_t payload) {
  std::vector<RmPacket> packets;
  for (int i = 0; i < count; ++i) {
    RmPacket packet;
    packet.stream = stream;
    packet.payload = std::string(payload, 'p');
    packets.push_back(packet);
  }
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
  // With the content chunk ahead of the streams, the first one stays selected; the next test has
  // no such chunk, and there the last one wins.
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
  // Three packets of 20 bytes replace the 999999 stored in the header.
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
  // The video packets go between the second and third audio packets, so the count has to step over
  // them and carry on. Added at the end, they would not show that.
  mixed.insert(mixed.begin() + 2, video.begin(), video.end());
  const std::string bytes = RmFile()
                                .Rmf()
                                .Cont("", "", "")
                                .AudioMdpr(0, Audio("a"))
                                .Mdpr(5, std::string(40, 'v'), "video/x-pn-realvideo")
                                .Data(mixed)
                                .Data(Packets(0, 2, 7))
                                .str();
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  // 80 bytes from the first DATA chunk and 14 from the second make 94; the 300 video bytes are
  // left out.
  EXPECT_EQ(info.audioBytes, 4u * 20 + 2 * 7);
}

TEST(RealMedia, StreamsThatAreNotAcceptedAreSkipped) {
  RaHeader v5 = Audio("v5");
  // Only this field changes, while the tag and the second version stay those of version 4, so the
  // header is refused. A consistent version 5 header is accepted, as the sample file further down
  // shows.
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
    // The header parser's own error for a stream is not passed on: the stream is skipped, and the
    // code says that no stream was left.
    EXPECT_EQ(parsed, kErrNoRealAudioStream) << c.what;
  }
}

TEST(RealMedia, RefusedStreamLeavesThePreviousOneSelected) {
  RaHeader v5 = Audio("v5");
  v5.version = 0x00050000;
  const std::string bytes = RmFile().Rmf().AudioMdpr(3, Audio("good")).AudioMdpr(4, v5).Data(Packets(3, 1, 5)).str();
  StreamInfo info;
  ASSERT_TRUE(Parse(bytes, info));
  // By order alone stream 4, the last before DATA, would win. Its refused header must neither take
  // over the selection nor leave any of its fields in the record.
  EXPECT_EQ(info.audioStream, 3);
  EXPECT_STREQ(info.codecName, "good");
}

TEST(RealMedia, ZeroChunkSizeEndsTheWalk) {
  // A chunk of size 0 gives the walk no step forward, so it ends there and does not reach the
  // valid stream behind it.
  const std::string bytes = RmFile().Rmf().Chunk("JUNK", "xxxx", 0).AudioMdpr(0, Audio("late")).Data({}).str();
  StreamInfo info;
  EXPECT_FALSE(Parse(bytes, info));
  EXPECT_EQ(parsed, kErrNoRealAudioStream);
}

TEST(RealMedia, ContentTextCutByTheEndOfTheFileIs102) {
  const std::string whole = RmFile().Rmf().AudioMdpr(0, Audio("a")).Cont("Title", "Author", "C").str();
  StreamInfo info;
  // The audio stream ahead of the content chunk is already accepted at this point; the cut text
  // still fails the whole parse.
  EXPECT_FALSE(Parse(whole.substr(0, whole.find("Author") - 1), info));
  EXPECT_EQ(parsed, kErrReadFile);
}

TEST(RealMedia, LongContentTextKeeps255BytesAndStaysInStep) {
  // 300 characters are more than the text field holds. The 45 beyond the first 255 must be
  // skipped, or the author would be read from the middle of the title.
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

// Returns true for a damaged file as long as the parse succeeds, so a test has to look at `damage`
// for what was wrong.
bool ParseWithDamage(const std::string& bytes, StreamInfo& info, SourceDamage& damage) {
  platform::File* file = platform::FileOpenRead(test::WriteFixture("a.rm", bytes).c_str());
  parsed = ParseRealMedia(file, info, &damage).code;
  platform::FileClose(file);
  return parsed == kNoError;
}

// Writes a 12-byte packet header and the payload. `length` is written as given and may be false; a
// true one counts header and payload, 22 for 10 bytes.
std::string PacketBytes(uint16_t version, uint16_t length, uint16_t stream, const std::string& payload) {
  return test::Bytes().BE16(version).BE16(length).BE16(stream).BE32(0).U8(0).U8(0).Raw(payload).str();
}

// A DATA chunk whose size covers one packet while its count and the packets
// after its end say two: the size is wrong, the packets are counted.
TEST(RealMedia, ADataChunkEndingBeforeItsPacketsIsReadOnToThem) {
  RmFile rm;
  rm.Rmf().AudioMdpr(0, Audio("a"));
  const std::string data = test::Bytes().BE32(2).BE32(0).str();
  const std::string packet = PacketBytes(0, 22, 0, std::string(10, 'x'));
  // The declared size is 10 for the chunk header, 8 for the count and the field after it, and 22
  // for one packet: 40 where the chunk really takes 62.
  rm.Chunk("DATA", data + packet + packet, 10 + 8 + 22);
  StreamInfo info;
  SourceDamage damage;
  ASSERT_TRUE(ParseWithDamage(rm.str(), info, damage));
  EXPECT_EQ(info.audioBytes, 20u);
  EXPECT_EQ(damage.chunksMisSized, 1u);
  // The second packet starts right where the declared size ends, so no stretch had to be searched.
  EXPECT_EQ(damage.regionsSkipped, 0u);
  EXPECT_FALSE(damage.endsEarly);
}

// An implausible packet makes the count search on for the next plausible
// one; the stretch passed over is counted.
TEST(RealMedia, ImplausiblePacketsAreSkippedAndCounted) {
  const std::string good = PacketBytes(0, 22, 0, std::string(10, 'x'));
  struct Case {
    const char* what;
    std::string bad;  // between two good packets
    uint32_t audioBytes;
    // This is the size of the bad stretch itself: 12 for a bare header, 22 with ten payload bytes,
    // 15 for a header and "abc".
    uint64_t bytesSkipped;
  } cases[] = {
      {"shorter than its header", PacketBytes(0, 4, 0, ""), 20, 12},
      {"version 2", PacketBytes(2, 22, 0, std::string(10, 'y')), 20, 22},
      {"a stream no MDPR declares", PacketBytes(0, 22, 9, std::string(10, 'y')), 20, 22},
      {"a length that runs into the next packet", PacketBytes(0, 30, 0, std::string(10, 'y')), 20, 22},
      {"running past the end of the file", PacketBytes(0, 400, 0, "abc"), 10, 15},
  };
  for (const Case& c : cases) {
    // The case that runs past the end of the file has no good packet behind it, which leaves 10
    // audio bytes instead of 20.
    const bool last = c.audioBytes == 10;
    RmFile rm;
    rm.Rmf().AudioMdpr(0, Audio("a"));
    // With a stated length of 30, the bad packet would lead 8 bytes into the good one behind it.
    // The search has to find that one at its real start, 22 bytes on.
    rm.Chunk("DATA", test::Bytes().BE32(3).BE32(0).str() + good + c.bad + (last ? "" : good));
    StreamInfo info;
    SourceDamage damage;
    ASSERT_TRUE(ParseWithDamage(rm.str(), info, damage)) << c.what;
    EXPECT_EQ(info.audioBytes, c.audioBytes) << c.what;
    EXPECT_EQ(damage.regionsSkipped, 1u) << c.what;
    EXPECT_EQ(damage.bytesSkipped, c.bytesSkipped) << c.what;
  }
}

// Positions are 64-bit and every chunk step moves forward: a chain whose
// sizes wrap at 2^32 in 32-bit positions ends at the end of the file, after
// a handful of reads.
TEST(RealMedia, AChunkChainWrappingAt4GiBEndsAtTheEndOfTheFile) {
  const std::string path = test::ScratchDir() + "/wrap.rm";
  const std::string head = RmFile().Rmf().Chunk("JUNK", "", 0xFFFFFFF0u).str();  // to 2^32 + 2
  const std::string tail = RmFile().Chunk("JUNK", "", 16).str();                 // in 32 bits: back to the first JUNK
  test::WriteWholeFile(path, head);
  // 18 + 0xFFFFFFF0 is 2^32 + 2, which is why the sum is made in 64 bits. Cut to 32 bits this
  // position would be 2, and the tail's size of 16 would lead from there back to 18, round and
  // round.
  ASSERT_TRUE(test::WriteAt(path, 18 + 0xFFFFFFF0ull, tail));
  platform::File* file = platform::FileOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);
  StreamInfo info;
  // Armed before the parse for the sake of the read count, which is asked for below before the
  // faults are disarmed.
  platform::ArmFault(platform::FaultKind::Read, 0);
  parsed = ParseRealMedia(file, info).code;
  EXPECT_NE(parsed, kNoError);
  EXPECT_LT(platform::FaultCallCount(platform::FaultKind::Read), 20u);
  platform::DisarmFaults();
  EXPECT_EQ(parsed, kErrNoRealAudioStream);
  platform::FileClose(file);
}

// Inside a job the count walk looks at the stop request, which ends it as
// stopped, not failed.
TEST(RealMedia, AStopRequestEndsTheCountWalk) {
  const std::string bytes = RmFile().Rmf().AudioMdpr(0, Audio("a")).Data(Packets(0, 3, 10)).str();
  platform::File* file = platform::FileOpenRead(test::WriteFixture("a.rm", bytes).c_str());
  StreamInfo info;
  // Set before the parse begins, so the walk finds the request at its first look.
  std::atomic<bool> stop{true};
  const Outcome outcome = ParseRealMedia(file, info, nullptr, &stop);
  EXPECT_TRUE(outcome.stopped) << "the walk did not stop";
  // A stopped parse carries kNoError, so a caller must look at `stopped` before it takes the code
  // for success.
  EXPECT_EQ(outcome.code, kNoError);
  platform::FileClose(file);
}

TEST(RealMedia, ChunkHeaderAtTheEndOfTheFile) {
  platform::File* file = platform::FileOpenRead(test::WriteFixture("x", "A").c_str());
  // The non-zero start values show that the failed read clears id and size itself, unlike
  // ReadBE32, which leaves its result as it was.
  ChunkHeader header{1, 2, 3, 4};
  EXPECT_FALSE(ReadChunkHeader(file, header));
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
  // Must hold before the comparison below, which looks at the first 8 of these 16 bytes.
  ASSERT_EQ(info.codecDataSize, 16u);
  const uint8_t jointStereoSetup[8] = {0x01, 0x00, 0x00, 0x03, 0x08, 0x00, 0x00, 0x20};
  EXPECT_EQ(std::memcmp(info.codecData, jointStereoSetup, 8), 0);
  EXPECT_EQ(info.audioStream, 0);
  EXPECT_STREQ(info.title, "A title");
  EXPECT_EQ(info.audioBytes, 0u);  // the sample holds no packets
}

// An interleaved stream's packets hold one frame each, and its groups begin
// with a keyframe: where they all contradict the header's frame size or
// interleave factor, theirs are taken and the fields marked.
TEST(RealMedia, InterleavedStreamTakesItsPacketsFrameSizeAndGroups) {
  // 16 and 8 do not divide the packets' groups of 12, so they are replaced. 6 does, and a keyframe
  // at every second group of 6 would look the same, so it stays.
  struct Case {
    const char* what;
    uint16_t frameSize, factor;          // stored
    uint16_t wantFrameSize, wantFactor;  // read
    uint32_t mended;
  } cases[] = {
      {"as stored", 228, 12, 228, 12, 0},
      {"frame size off by one", 227, 12, 228, 12, kMendedFrameSize},
      {"factor 16 for groups of 12", 228, 16, 228, 12, kMendedInterleaveFactor},
      {"factor 8 for groups of 12", 228, 8, 228, 12, kMendedInterleaveFactor},
      // A factor that divides the groups' length may see only some groups flagged.
      {"factor 6 for groups of 12", 228, 6, 228, 6, 0},
  };
  for (const Case& c : cases) {
    RaHeader h = test::TwentyEightStreamHeader();
    h.frameSize = c.frameSize;
    h.interleaveFactor = c.factor;
    // 228 * 12 * 3 bytes make 36 packets of one frame each, in three groups of 12.
    const std::string bytes =
        RmFile().Rmf().AudioMdpr(0, h).Data(test::FramesToPackets(0, std::string(228 * 12 * 3, 'f'), 228, 12)).str();
    StreamInfo info;
    ASSERT_TRUE(Parse(bytes, info)) << c.what;
    EXPECT_EQ(info.frameSize, c.wantFrameSize) << c.what;
    EXPECT_EQ(info.interleaveFactor, c.wantFactor) << c.what;
    EXPECT_EQ(info.fieldsMended, c.mended) << c.what;
  }
  // Packets of differing sizes prove nothing.
  RaHeader h = test::TwentyEightStreamHeader();
  h.frameSize = 227;
  std::vector<RmPacket> packets = test::FramesToPackets(0, std::string(228 * 12 * 3, 'f'), 228, 12);
  // One packet now holds 227 bytes, the other 35 still 228. A single exception is enough to leave
  // the header's 227 in place, where packets that all agreed had it mended.
  packets[3].payload.pop_back();
  StreamInfo info;
  ASSERT_TRUE(Parse(RmFile().Rmf().AudioMdpr(0, h).Data(packets).str(), info));
  EXPECT_EQ(info.frameSize, 227);
  EXPECT_EQ(info.fieldsMended, 0u);
}

}  // namespace
}  // namespace tonvert
