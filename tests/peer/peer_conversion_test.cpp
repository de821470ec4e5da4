// Whole conversions in the file's own format (tonvert-cli convert --mode
// original) against the peer: the WAV data chunk must equal what ffmpeg
// decodes from the same file, sample by sample within one unit, and be as
// long. The interleaved files end in an incomplete group, which our readers
// drop; so does the peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/codecs/module_decoding.h"
#include "tests/codecs/module_handle.h"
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
  return RmWithPackets(header,
                       FramesToPackets(0, audio, header.frameSize, header.interleaveFactor, millisecondsPerGroup));
}

// The header fields that describe a stream's codec and layout; the rest keep
// the fixture writer's defaults.
RaHeader StreamHeader(const char* codec, const char* interleaver, uint16_t interleaveFactor, uint16_t frameSize,
                      uint32_t codedFrameSize, uint16_t flavor = 0, uint16_t sampleRate = 8000, uint16_t channels = 1) {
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
  EXPECT_EQ(ComparePcm(ours.data, peer), "") << name;
}

// ---------------------------------------------------------------------------
// 14.4: real frames from the peer's encoder, not interleaved.

std::string LpcJFrames() {
  const std::string frames = Ffmpeg(
      "-f lavfi -i 'sine=frequency=310:duration=1.5,volume=4' -f lavfi -i 'anoisesrc=d=1.5:a=0.05' "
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
      {0, 29, 232, 36},      // 6 x 232 = 1392: not a multiple of 96
      {1, 19, 228, 18},      // 6 x 228 = 1368
      {2, 37, 296, 60},      // 6 x 296 = 1776
      {3, 20, 320, 10},      // 6 x 320 = 1920 = 96 x 20
      {0, 29, 16 * 29, 36},  // 6 x 464 = 2784 = 96 x 29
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

// ---------------------------------------------------------------------------
// RealAudio 1.0: a version-3 .ra file of 14.4 frames.

TEST(PeerConversion, LpcJVersion3Ra) {
  RaVersion3 h;
  h.title = "Title";
  h.comment = "A comment";
  ExpectPeerMatch("v3.ra", RaVersion3File(h, LpcJFrames()), 8000, 1);
  h.withCode = false;  // the code after the texts may be missing
  ExpectPeerMatch("v3-nocode.ra", RaVersion3File(h, LpcJFrames()), 8000, 1);
}

// ---------------------------------------------------------------------------
// Version-5 headers. A version-5 .ra file holds the header's fields as a
// .rm stream does, codec data included, then its texts; the peer reads the
// texts right after the flags and no codec data, so a .ra stream is compared
// with the peer's decoding of the same stream in a .rm.

std::string RmV5WithPackets(const RaHeader& header, const std::vector<RmPacket>& packets) {
  RmFile file;
  file.Rmf(3).Prop(static_cast<uint32_t>(packets.size())).AudioMdpr(0, header).Data(packets);
  return file.str();
}

// Converts the .ra form of a stream and compares it with the peer's decoding
// of its .rm form.
void ExpectRaMatchesPeerRm(const std::string& name, const std::string& ra, const std::string& rm, uint32_t sampleRate,
                           uint16_t channels) {
  const Wav ours = ConvertOriginal(WriteFixture(name + ".ra", ra));
  const std::string peer = PeerPcm(WriteFixture(name + ".rm", rm));
  ASSERT_FALSE(peer.empty()) << "the peer decoded nothing from " << name;
  EXPECT_EQ(ours.sampleRate, sampleRate);
  EXPECT_EQ(ours.channels, channels);
  EXPECT_EQ(ComparePcm(ours.data, peer), "");
}

// Coded packets the decoder takes: candidates from `make`, kept when the
// module, set up with the stream's codec data, decodes each to a whole frame
// of `pcmBytes`.
std::vector<std::string> AcceptedPackets(const char* codec, CodecFormat format, const std::string& codecData,
                                         uint32_t packetSize, uint32_t pcmBytes, size_t count,
                                         const std::function<std::string(uint32_t)>& make) {
  std::vector<std::string> packets;
  ModuleHandle module(codec);
  if (module.setCodecData == nullptr || module.initDecoder(&format) != 0) {
    ADD_FAILURE() << codec << ": no module that takes codec data";
    return packets;
  }
  const CodecSetup setup{reinterpret_cast<const uint8_t*>(codecData.data()), static_cast<uint32_t>(codecData.size()),
                         packetSize};
  if (module.setCodecData(&setup) != 0) {
    ADD_FAILURE() << codec << ": the codec data were refused";
    return packets;
  }
  std::vector<uint8_t> pcm(RA_CODEC_MAX_OUTPUT(packetSize));
  for (uint32_t seed = 1; packets.size() < count && seed < 100 * count; ++seed) {
    const std::string candidate = make(seed);
    uint32_t bytes = 0;
    module.decode(reinterpret_cast<const uint8_t*>(candidate.data()), packetSize, pcm.data(), &bytes, 0xFFFFFFFFu);
    if (bytes == pcmBytes) packets.push_back(candidate);
  }
  module.freeDecoder();
  EXPECT_EQ(packets.size(), count) << codec << ": too few packets taken";
  return packets;
}

// A genr stream of `groups` groups as .ra audio and as .rm packets.
struct GenrStream {
  std::string audio;
  std::vector<RmPacket> packets;
};

GenrStream MakeGenrStream(const std::vector<std::string>& coded, const RaHeader& h, uint32_t samplesPerPacket) {
  GenrStream stream;
  const size_t perFrame = h.frameSize / (h.extra44 >> 16);
  const size_t perGroup = h.interleaveFactor * perFrame;
  const uint32_t milliseconds = static_cast<uint32_t>(perGroup * samplesPerPacket * 1000 / h.sampleRate);
  for (size_t g = 0; g + perGroup <= coded.size(); g += perGroup) {
    const std::vector<std::string> group(coded.begin() + static_cast<std::ptrdiff_t>(g),
                                         coded.begin() + static_cast<std::ptrdiff_t>(g + perGroup));
    stream.audio += GenrGroup(group, h.interleaveFactor, perFrame);
  }
  stream.packets = FramesToPackets(0, stream.audio, h.frameSize, h.interleaveFactor, milliseconds);
  return stream;
}

void ExpectGenrPeerMatch(const std::string& name, const RaHeader& header, const std::vector<std::string>& coded,
                         uint32_t samplesPerPacket) {
  const GenrStream stream = MakeGenrStream(coded, header, samplesPerPacket);
  const std::string rm = RmV5WithPackets(header, stream.packets);
  ExpectPeerMatch(name + ".rm", rm, header.sampleRate, header.channels);
  ExpectRaMatchesPeerRm(name, RaFile(header, stream.audio), rm, header.sampleRate, header.channels);
}

std::string BE(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// cook: no encoder exists here. Random packets are tried through the module
// and kept when the decoder takes them whole: it refuses a packet whose
// envelope quantizers leave their range or, in joint stereo, whose coupling
// values are too large; any other bits decode.
struct CookCase {
  const char* what;
  uint16_t sampleRate;
  uint16_t channels;
  uint32_t samplesPerChannel;
  std::string codecData;  // version, samples a frame, subbands, 4 bytes, joint-stereo start and bits
};

TEST(PeerConversion, CookVersion5) {
  const std::vector<CookCase> cases = {
      {"mono", 22050, 1, 512, BE(0x01000001, 4) + BE(512, 2) + BE(20, 2) + BE(0, 4) + BE(0, 2) + BE(0, 2)},
      // The setup of tests/data/Real.rm: joint stereo, 1024 samples a channel.
      {"joint stereo", 44100, 2, 1024, BE(0x01000003, 4) + BE(2048, 2) + BE(32, 2) + BE(0, 4) + BE(2, 2) + BE(4, 2)},
  };
  for (const CookCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t packetSize = 93, rows = 16, frameSize = 5 * 93;
    const RaHeader h =
        Version5StreamHeader("cook", "genr", rows, frameSize, packetSize, c.sampleRate, c.channels, c.codecData);
    const std::vector<std::string> coded =
        AcceptedPackets("cook", CodecFormat{c.sampleRate, 16, c.channels}, c.codecData, packetSize,
                        c.samplesPerChannel * c.channels * 2, 3 * rows * 5,
                        [&](uint32_t seed) { return RandomBytes(packetSize, 5000 + seed); });
    ExpectGenrPeerMatch(std::string("cook-") + std::to_string(c.channels), h, coded, c.samplesPerChannel);
  }
}

// ATRAC3: no encoder exists here. Each channel's sound unit is made to pass
// the decoder's checks: the unit id 0x28, no gain-control points, no tonal
// components, and spectral values in the fixed-length coding, which takes any
// bits; the rest is random. The packet is then scrambled with the format's
// key 53 7F 61 03, as RealMedia stores ATRAC3.
std::string Atrac3SoundUnit(size_t bytes, uint32_t seed) {
  std::string bits =
      "101000"
      "00"
      "000"
      "00000";
  const std::string random = RandomBytes(bytes, seed);
  for (size_t i = 0; bits.size() < bytes * 8; ++i) {
    bits += (static_cast<uint8_t>(random[i / 8]) >> (i % 8)) & 1 ? '1' : '0';
    if (bits.size() == 21) bits += '1';  // after the 5-bit subband count: fixed-length coding
  }
  std::string unit(bytes, '\0');
  for (size_t i = 0; i < bytes * 8; ++i) {
    if (bits[i] == '1') unit[i / 8] = static_cast<char>(unit[i / 8] | (0x80 >> (i % 8)));
  }
  return unit;
}

std::string Atrac3Packet(size_t bytes, uint16_t channels, uint32_t seed) {
  std::string plain;
  for (uint16_t c = 0; c < channels; ++c) plain += Atrac3SoundUnit(bytes / channels, seed * 2 + c);
  const uint8_t key[4] = {0x53, 0x7F, 0x61, 0x03};
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(plain[i] ^ key[i % 4]);
  return plain;
}

TEST(PeerConversion, Atrac3Version5) {
  for (const uint16_t channels : {1, 2}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    const uint16_t packetSize = 192 * channels, rows = 8, frameSize = 4 * packetSize;
    // Version 4, 1024 samples a channel, delay 0x88E, each channel coded alone.
    const std::string setup = BE(4, 4) + BE(1024u * channels, 2) + BE(0x88E, 2) + BE(2, 2) + BE(0, 2);
    const RaHeader h = Version5StreamHeader("atrc", "genr", rows, frameSize, packetSize, 44100, channels, setup);
    const std::vector<std::string> coded =
        AcceptedPackets("atrc", CodecFormat{44100, 16, channels}, setup, packetSize, 1024u * channels * 2, 3 * rows * 4,
                        [&](uint32_t seed) { return Atrac3Packet(packetSize, channels, seed); });
    ExpectGenrPeerMatch("atrc-" + std::to_string(channels), h, coded, 1024);
  }
}

// AAC from the peer's encoder: ADTS frames without their headers, two or
// three a block.
std::vector<std::string> AacFrames(uint32_t sampleRate, uint16_t channels) {
  const std::string adts = Ffmpeg("-f lavfi -i 'sine=frequency=500:duration=1.2' -ac " + std::to_string(channels) +
                                  " -ar " + std::to_string(sampleRate) + " -c:a aac -b:a 64k -f adts -");
  const std::vector<std::string> frames = AdtsFramePayloads(adts);
  EXPECT_GT(frames.size(), 20u);
  return frames;
}

TEST(PeerConversion, AacVersion5) {
  const uint32_t rate = 44100;
  const uint16_t channels = 2;
  const std::vector<std::string> frames = AacFrames(rate, channels);
  // One byte, then the AudioSpecificConfig: AAC LC, 44100 Hz (index 4), two channels.
  const std::string codecData = std::string("\x02", 1) + BE(2u << 11 | 4u << 7 | 2u << 3, 2);
  std::vector<RmPacket> packets;
  std::string audio;
  for (size_t i = 0; i < frames.size();) {
    const size_t n = std::min<size_t>(frames.size() - i, 2 + i % 2);
    const std::string block = VariableFrameBlock(
        {frames.begin() + static_cast<std::ptrdiff_t>(i), frames.begin() + static_cast<std::ptrdiff_t>(i + n)});
    RmPacket packet;
    packet.payload = block;
    packet.timestamp = static_cast<uint32_t>(i * 1024 * 1000 / rate);
    packet.flags = 2;
    packets.push_back(packet);
    audio += block;
    i += n;
  }
  // No HE-AAC encoder exists here: the racp module is driven with the same
  // AAC LC stream, which its decoder takes alike.
  for (const char* codec : {"raac", "racp"}) {
    SCOPED_TRACE(codec);
    const RaHeader h = Version5StreamHeader(codec, "vbrf", 1, 0, 0, rate, channels, codecData);
    const std::string rm = RmV5WithPackets(h, packets);
    ExpectPeerMatch(std::string(codec) + ".rm", rm, rate, channels);
    ExpectRaMatchesPeerRm(codec, RaFile(h, audio), rm, rate, channels);
  }
}

// sipr and 28.8 in version-5 headers, with their own interleavers.
TEST(PeerConversion, SiprAndTwentyEightVersion5) {
  RaHeader sipr = Version5StreamHeader("sipr", "sipr", 6, 232, 29, 8000, 1, "", 0);
  ExpectPeerMatch("sipr5.rm",
                  RmV5WithPackets(sipr, FramesToPackets(0, RandomBytes(232 * 6 * 3, 51), 232, 6, 6 * 8 * 36)), 8000, 1);
  RaHeader t = Version5StreamHeader("28_8", "Int4", 12, 228, 0, 8000, 1, "", 2);
  t.codedFrameSize = 38;
  const std::string audio = RandomBytes(kGroup288 * 3, 52);
  const std::string rm = RmV5WithPackets(t, FramesToPackets(0, audio, 228, 12, kMilliseconds288));
  ExpectPeerMatch("2885.rm", rm, 8000, 1);
  ExpectRaMatchesPeerRm("2885", RaFile(t, audio), rm, 8000, 1);
}

// dnet at 22050 Hz: frames from the peer's encoder at 44100 Hz whose
// bitstream id is raised from 8 to 9, the half rate. The decoder reads the
// blocks of those frames with the half rate's bit allocation and conceals
// the blocks that do not parse; both decoders do the same. The stream goes
// behind the real-world header of tests/data/Real.ra and into a .rm.
std::string HalfRateAc3(uint16_t channels, std::vector<size_t>& sizes) {
  const std::string path = ScratchDir() + "/full.ac3";
  Ffmpeg("-f lavfi -i 'sine=frequency=300:duration=1.5' -ac " + std::to_string(channels) +
         " -ar 44100 -c:a ac3 -b:a 96k -f ac3 " + Quote(path));
  std::string ac3 = ReadWholeFile(path);
  sizes = Ac3FrameSizes(path);
  size_t offset = 0;
  for (size_t size : sizes) {
    ac3[offset + 5] = static_cast<char>((9 << 3) | (ac3[offset + 5] & 7));
    offset += size;
  }
  EXPECT_EQ(offset, ac3.size());
  return ac3;
}

TEST(PeerConversion, DnetAtTheHalfRate) {
  std::vector<size_t> sizes;
  const std::string ac3 = HalfRateAc3(1, sizes);
  ASSERT_FALSE(sizes.empty());
  const std::string swapped = SwapWords(ac3);
  const std::string realHeader = ReadWholeFile(SampleDataDir() + "/Real.ra");
  ASSERT_FALSE(realHeader.empty());
  // Whole 348-byte frames of the header's layout, as our reader decodes no
  // part frame at the end: zero bytes ahead of the stream, which both
  // decoders skip (after the stream the peer would drop the last AC-3 frame).
  const std::string lead((348 - swapped.size() % 348) % 348, '\0');
  ExpectPeerMatch("real-dnet.ra", realHeader + lead + swapped, 22050, 1);

  const size_t largest = *std::max_element(sizes.begin(), sizes.end());
  const RaHeader h =
      StreamHeader("dnet", "Int0", 1, static_cast<uint16_t>(largest), static_cast<uint32_t>(largest), 4, 22050, 1);
  std::vector<RmPacket> packets;
  size_t offset = 0;
  for (size_t size : sizes) {
    RmPacket packet;
    packet.payload = SwapWords(ac3.substr(offset, size));
    packet.timestamp = static_cast<uint32_t>(packets.size() * 1536 * 1000 / 22050);
    packet.flags = 2;
    packets.push_back(packet);
    offset += size;
  }
  ExpectPeerMatch("dnet-half.rm", RmWithPackets(h, packets), 22050, 1);
}

}  // namespace
}  // namespace tonvert::test
