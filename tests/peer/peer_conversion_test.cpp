// Whole conversions in the file's own format (tonvert-cli convert --mode
// original) against the peer: the WAV data chunk must equal what ffmpeg
// decodes from the same file, sample by sample within one unit, and be as
// long. The interleaved files end in an incomplete group, which our readers
// drop; so does the peer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/codecs/module_decoding.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

// After the codec name of an embedded header the peer expects two bytes, one
// byte and a 32-bit length of codec data (none here).
const std::string kAfterCodecName(7, '\0');

std::string Quote(const std::string& text) { return "'" + text + "'"; }

struct Wav {
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  std::string data;
};

// Converts with --mode original; the format and the data chunk of the WAV.
Wav ConvertOriginal(const std::string& source) {
  const std::string wavPath = source + ".wav";
  std::string out;
  const int status = RunCommand(Quote(BinDir() + "tonvert-cli") + " convert --mode original -o " + Quote(wavPath) +
                                    " " + Quote(source) + " 2>&1 </dev/null",
                                &out);
  Wav wav;
  EXPECT_EQ(status, 0) << out;
  const std::string file = ReadWholeFile(wavPath);
  if (file.size() < 44 || file.compare(36, 4, "data") != 0) {
    ADD_FAILURE() << "no WAV header in " << wavPath;
    return wav;
  }
  wav.channels = Le16At(file, 22);
  wav.sampleRate = Le32At(file, 24);
  wav.data = file.substr(44, Le32At(file, 40));
  return wav;
}

// A .rm file with one audio stream of these packets. Their timestamps must
// follow the audio's duration, or the peer complains of timestamps that go
// backwards.
std::string RmWithPackets(const RaHeader& header, const std::vector<RmPacket>& packets) {
  RmFile file;
  file.Rmf(3).Prop(static_cast<uint32_t>(packets.size())).AudioMdpr(0, header, kAfterCodecName).Data(packets);
  return file.str();
}

// `audio` as frames of header.frameSize bytes, one per packet.
std::string RmFixture(const RaHeader& header, const std::string& audio, uint32_t millisecondsPerGroup) {
  return RmWithPackets(header, FramesToPackets(0, audio, header.frameSize, header.interleaveFactor,
                                               millisecondsPerGroup));
}

// The header fields that describe a stream's codec and layout; the rest keep
// the fixture writer's defaults.
RaHeader StreamHeader(const char* codec, const char* interleaver, uint16_t interleaveFactor, uint16_t frameSize,
                      uint32_t codedFrameSize, uint16_t flavor = 0, uint16_t sampleRate = 8000,
                      uint16_t channels = 1) {
  RaHeader h;
  h.codecName = codec;
  h.interleaverId = interleaver;
  h.interleaveFactor = interleaveFactor;
  h.frameSize = frameSize;
  h.codedFrameSize = codedFrameSize;
  h.flavor = flavor;
  h.sampleRate = sampleRate;
  h.channels = channels;
  return h;
}

// Converts `file` and compares it with the peer's decoding.
void ExpectPeerMatch(const std::string& name, const std::string& file, uint32_t sampleRate, uint16_t channels) {
  const std::string path = WriteFixture(name, file);
  const Wav ours = ConvertOriginal(path);
  const std::string peer = PeerPcm(path);
  ASSERT_FALSE(peer.empty()) << "the peer decoded nothing from " << name;
  EXPECT_EQ(ours.sampleRate, sampleRate);
  EXPECT_EQ(ours.channels, channels);
  EXPECT_EQ(ComparePcm(ours.data, peer), "");
}

// ---------------------------------------------------------------------------
// 14.4: real frames from the peer's encoder, not interleaved.

std::string LpcJFrames() {
  const std::string frames =
      Ffmpeg("-f lavfi -i 'sine=frequency=310:duration=1.5,volume=4' -f lavfi -i 'anoisesrc=d=1.5:a=0.05' "
             "-filter_complex amix -ac 1 -ar 8000 -c:a real_144 -f data -");
  EXPECT_EQ(frames.size() % 20, 0u);
  return frames;
}

RaHeader LpcJHeader() { return StreamHeader("lpcJ", "Int0", 1, 20, 20); }

TEST(PeerConversion, LpcJRa) { ExpectPeerMatch("lpcj.ra", RaFile(LpcJHeader(), LpcJFrames()), 8000, 1); }

TEST(PeerConversion, LpcJRm) { ExpectPeerMatch("lpcj.rm", RmFixture(LpcJHeader(), LpcJFrames(), 20), 8000, 1); }

// ---------------------------------------------------------------------------
// 28.8: twelve frames of 228 bytes interleaved in 38-byte slices; any
// payload decodes.

constexpr size_t kGroup288 = 12 * 228;
constexpr uint32_t kMilliseconds288 = 12 * 6 * 20;  // a group is 72 coded frames of 20 ms

RaHeader TwentyEightHeader() { return StreamHeader("28_8", "Int4", 12, 228, 38, 2); }

TEST(PeerConversion, TwentyEightRa) {
  ExpectPeerMatch("288.ra", RaFile(TwentyEightHeader(), RandomBytes(kGroup288 * 4 + 1000, 288)), 8000, 1);
}

TEST(PeerConversion, TwentyEightRm) {
  const std::string audio = RandomBytes(kGroup288 * 4 + 228 * 5, 289);
  ExpectPeerMatch("288.rm", RmFixture(TwentyEightHeader(), audio, kMilliseconds288), 8000, 1);
}

// ---------------------------------------------------------------------------
// sipr: groups of six frames of whole sub-packets, interleaved by the
// format's nibble blocks; any payload decodes.

struct SiprCase {
  uint16_t flavor;
  uint16_t subPacketSize;
  uint16_t frameSize;
  uint32_t millisecondsPerSubPacket;
};

TEST(PeerConversion, SiprRm) {
  const std::vector<SiprCase> cases = {
      {0, 29, 232, 36},       // 6 x 232 = 1392: not a multiple of 96
      {1, 19, 228, 18},       // 6 x 228 = 1368
      {2, 37, 296, 60},       // 6 x 296 = 1776
      {3, 20, 320, 10},       // 6 x 320 = 1920 = 96 x 20
      {0, 29, 16 * 29, 36},   // 6 x 464 = 2784 = 96 x 29
  };
  for (const SiprCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flavor " << c.flavor << ", group 6 x " << c.frameSize);
    RaHeader h = StreamHeader("sipr", "sipr", 6, c.frameSize, c.frameSize, c.flavor, c.flavor == 3 ? 16000 : 8000);
    h.extra44 = uint32_t{c.subPacketSize} << 16;
    const std::string audio = RandomBytes(size_t{c.frameSize} * (6 * 3 + 2), 40 + c.flavor + c.frameSize);
    const uint32_t milliseconds = 6u * c.frameSize / c.subPacketSize * c.millisecondsPerSubPacket;
    ExpectPeerMatch("sipr.rm", RmFixture(h, audio, milliseconds), h.sampleRate, 1);
  }
}

// In a .ra file the peer takes a sipr stream interleaved too, but our reader
// refuses every interleaved .ra layout other than 12 frames of 228 bytes; a
// stream without interleaving is read alike.
TEST(PeerConversion, SiprRaNotInterleaved) {
  RaHeader h = StreamHeader("sipr", "Int0", 1, 228, 228, 1);
  h.extra44 = 19u << 16;
  ExpectPeerMatch("sipr.ra", RaFile(h, RandomBytes(228 * 20, 41)), 8000, 1);
}

// ---------------------------------------------------------------------------
// dnet: AC-3 from the peer's encoder with its 16-bit words swapped, one
// frame per packet.

struct DnetCase {
  uint32_t sampleRate;
  uint16_t channels;
  const char* source;  // lavfi graph with that many channels
};

// The sizes of the AC-3 frames in a raw AC-3 file, in order.
std::vector<size_t> Ac3FrameSizes(const std::string& path) {
  std::string sizes;
  RunCommand("ffprobe -v error -show_entries packet=size -of csv=p=0 " + Quote(path), &sizes);
  std::vector<size_t> result;
  std::istringstream lines(sizes);
  for (size_t size; lines >> size;) result.push_back(size);
  return result;
}

TEST(PeerConversion, DnetRm) {
  const std::vector<DnetCase> cases = {
      {44100, 2, "sine=frequency=440:duration=1.5[a];sine=frequency=620:duration=1.5[b];[a][b]amerge"},
      {48000, 1, "sine=frequency=300:duration=1.5"},
  };
  for (const DnetCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, " << c.channels << " channels");
    const std::string ac3Path = ScratchDir() + "/source.ac3";
    Ffmpeg("-filter_complex '" + std::string(c.source) + "' -ac " + std::to_string(c.channels) + " -ar " +
           std::to_string(c.sampleRate) + " -c:a ac3 -b:a 96k -f ac3 " + Quote(ac3Path));
    const std::string ac3 = ReadWholeFile(ac3Path);
    const std::vector<size_t> sizes = Ac3FrameSizes(ac3Path);
    ASSERT_FALSE(sizes.empty());
    std::vector<RmPacket> packets;
    size_t offset = 0, largest = 0;
    for (size_t size : sizes) {
      RmPacket packet;
      packet.payload = SwapWords(ac3.substr(offset, size));
      packet.timestamp = static_cast<uint32_t>(packets.size() * 1536 * 1000 / c.sampleRate);
      packet.flags = 2;
      packets.push_back(packet);
      offset += size;
      largest = std::max(largest, size);
    }
    ASSERT_EQ(offset, ac3.size());
    const RaHeader h = StreamHeader("dnet", "Int0", 1, static_cast<uint16_t>(largest), static_cast<uint32_t>(largest),
                                    0, static_cast<uint16_t>(c.sampleRate), c.channels);
    ExpectPeerMatch("dnet.rm", RmWithPackets(h, packets), c.sampleRate, c.channels);
  }
}

}  // namespace
}  // namespace tonvert::test
