// Damaged packets and frames against the peer.
// - An AC-3 packet one byte short or long, or whose length field is one off,
//   at the full, half and quarter rates: at least as much audio as ffmpeg
//   decodes (within a frame), never more than the clean file, the audio
//   after the damage as in the clean file, and a frame lost said to be lost.
// - A frame the codec refuses (AAC, AC-3, 14.4, cook): convert warns, and a
//   batch reports the file damaged with its lost seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/codecs/module_decoding.h"
#include "tests/codecs/module_handle.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

constexpr size_t kPacketHeader = 12;
constexpr size_t kAc3FrameSamples = 1536;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

struct CliRun {
  int status;
  std::string err;
};

CliRun Cli(const std::string& arguments) {
  CliRun run{0, ""};
  const std::string errFile = ScratchDir() + "/stderr";
  run.status = RunCommand(Quote(BinDir() + "tonvert-cli") + " " + arguments + " 2>" + Quote(errFile) + " </dev/null");
  run.err = ReadWholeFile(errFile);
  return run;
}

uint16_t Be16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]));
}

void SetBe16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// The offsets of the packet headers of a .rm file's one DATA chunk.
std::vector<size_t> PacketStarts(const std::string& rm) {
  std::vector<size_t> starts;
  const size_t data = rm.find("DATA");
  for (size_t at = data + 18; at + kPacketHeader <= rm.size() && Be16(rm, at + 2) >= kPacketHeader;
       at += Be16(rm, at + 2)) {
    starts.push_back(at);
  }
  return starts;
}

// The 16-bit PCM of a WAV file written by the program; empty when there is none.
std::string WavPcm(const std::string& path) {
  const std::string wav = ReadWholeFile(path);
  return wav.size() < 44 ? std::string() : wav.substr(44, Le32At(wav, 40));
}

// The RMS of the difference of two 16-bit PCM strings of one length, against
// the RMS of the second.
double RelativeDifference(const std::string& pcm, const std::string& reference) {
  double difference = 0, power = 0;
  for (size_t i = 0; i + 1 < pcm.size() && i + 1 < reference.size(); i += 2) {
    const double a = static_cast<int16_t>(Le16At(pcm, i)), b = static_cast<int16_t>(Le16At(reference, i));
    difference += (a - b) * (a - b);
    power += b * b;
  }
  return power == 0 ? 1 : std::sqrt(difference / power);
}

// ---------------------------------------------------------------------------
// AC-3 packets of odd length

// 3 s of stereo AC-3 at 48000 Hz in ffmpeg's .rm, its frames (one a packet)
// made to announce the half or quarter rate (`shift` 1 or 2) and the header's
// rate with them.
std::string Ac3Rm(int shift) {
  const std::string path = ScratchDir() + "/ac3.rm";
  Ffmpeg(
      "-f lavfi -i 'sine=frequency=440:duration=3[a];sine=frequency=620:duration=3[b];[a][b]amerge' "
      "-c:a ac3 -b:a 64k -ar 48000 -ac 2 -f rm " +
      Quote(path));
  std::string rm = ReadWholeFile(path);
  if (shift == 0) return rm;
  const size_t rate = rm.find(".ra4") + 40;  // the version-4 header's sample rate
  EXPECT_EQ(Be16(rm, rate), 48000);
  SetBe16(rm, rate, static_cast<uint16_t>(48000 >> shift));
  for (size_t packet : PacketStarts(rm)) {
    // The frame's fifth byte holds the bitstream id (8: full rate); the words are stored swapped.
    char& id = rm[packet + kPacketHeader + 4];
    id = static_cast<char>(((8 + shift) << 3) | (id & 7));
  }
  return rm;
}

struct OddPacket {
  const char* what;
  int payloadChange;  // bytes taken from or added to the packet's payload, its length field kept in step
  int fieldChange;    // then added to its length field alone
  bool frameLost;     // a frame said to be lost by the decoder
  bool whole;         // nothing to say: no audio lost
};

TEST(PeerDamagedFrames, AnAc3PacketOfOddLengthIsThatPacketsDamage) {
  const OddPacket kinds[] = {
      {"one byte short", -1, 0, true, false},
      {"one byte long", +1, 0, false, true},
      // The walk passes over a packet whose length ends a byte before the
      // next header: a region skipped, no frame handed to the decoder.
      {"length field one lower", 0, -1, false, false},
      {"length field one higher", 0, +1, false, false},
  };
  for (int shift : {0, 1, 2}) {
    const uint32_t rate = 48000u >> shift;
    const std::string clean = Ac3Rm(shift);
    const std::string cleanPath = WriteFixture("clean.rm", clean);
    const std::string out = ScratchDir();
    ASSERT_EQ(Cli("convert --mode original -o " + Quote(out + "/clean.wav") + " " + Quote(cleanPath)).status, 0);
    const std::string cleanPcm = WavPcm(out + "/clean.wav");
    ASSERT_EQ(ComparePcm(cleanPcm, PeerPcm(cleanPath)), "") << rate;
    const size_t second = size_t{rate} * 4;  // bytes of PCM a second
    for (const OddPacket& kind : kinds) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << kind.what);
      std::string damaged = clean;
      const std::vector<size_t> starts = PacketStarts(clean);
      ASSERT_GT(starts.size(), 40u);
      const size_t packet = starts[starts.size() / 2];
      const uint16_t length = Be16(clean, packet + 2);
      if (kind.payloadChange < 0) damaged.erase(packet + length - 1, 1);
      if (kind.payloadChange > 0) damaged.insert(packet + length, 1, 'x');
      SetBe16(damaged, packet + 2, static_cast<uint16_t>(length + kind.payloadChange + kind.fieldChange));
      const std::string path = WriteFixture("odd.rm", damaged);
      const CliRun run = Cli("convert --mode original -f -o " + Quote(out + "/odd.wav") + " " + Quote(path));
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string ours = WavPcm(out + "/odd.wav");
      const std::string peer = PeerPcm(path);
      EXPECT_GE(ours.size() + kAc3FrameSamples * 4, peer.size());
      EXPECT_LE(ours.size(), cleanPcm.size());
      ASSERT_GT(ours.size(), second);
      // The last second as in the clean file, but for the decoder's dither, whose sequence the frame lost moves on.
      EXPECT_LT(RelativeDifference(ours.substr(ours.size() - second), cleanPcm.substr(cleanPcm.size() - second)), 0.01);
      EXPECT_EQ(run.err.find("of frames not decodable") != std::string::npos, kind.frameLost) << run.err;
      EXPECT_EQ(run.err.find("damaged") == std::string::npos, kind.whole) << run.err;
    }
  }
}

// ---------------------------------------------------------------------------
// Frames the codec refuses

// Candidates put through the module one by one after `lead` (packets the
// decoder takes): the first `count` the decoder refuses (Decode yields
// nothing and counts a loss), or takes whole (yields frameBytes of PCM).
struct Sorting {
  const char* codec;
  CodecFormat format;
  std::string codecData;
  uint32_t packetSize;  // for SetCodecData; 0: packets vary
};

std::vector<std::string> Sorted(const Sorting& s, const std::vector<std::string>& lead, bool refused, size_t count,
                                uint32_t frameBytes, const std::function<std::string(uint32_t)>& make) {
  std::vector<std::string> found;
  ModuleHandle m(s.codec);
  CodecFormat format = s.format;
  const CodecSetup setup{reinterpret_cast<const uint8_t*>(s.codecData.data()),
                         static_cast<uint32_t>(s.codecData.size()), s.packetSize};
  if (m.initDecoder(&format) != 0 || (m.setCodecData != nullptr && m.setCodecData(&setup) != 0)) {
    ADD_FAILURE() << s.codec << ": the module refused the stream";
    return found;
  }
  std::vector<uint8_t> pcm(RA_CODEC_MAX_OUTPUT(1u << 16));
  const auto decode = [&](const std::string& packet, uint32_t& bytes) {
    return m.decode(reinterpret_cast<const uint8_t*>(packet.data()), static_cast<uint32_t>(packet.size()), pcm.data(),
                    &bytes, 0xFFFFFFFFu);
  };
  for (const std::string& packet : lead) {
    uint32_t bytes = 0;
    decode(packet, bytes);
  }
  for (uint32_t seed = 1; found.size() < count && seed < 1000 * count; ++seed) {
    const std::string candidate = make(seed);
    uint32_t bytes = 0;
    const uint32_t lost = decode(candidate, bytes);
    if (refused ? bytes == 0 && lost != 0 : bytes == frameBytes && lost == 0) found.push_back(candidate);
  }
  m.freeDecoder();
  EXPECT_EQ(found.size(), count) << s.codec;
  return found;
}

std::string Version5Rm(const RaHeader& h, const std::vector<RmPacket>& packets) {
  return RmFile().Rmf(3).Prop(static_cast<uint32_t>(packets.size())).AudioMdpr(0, h).Data(packets).str();
}

// AAC LC, 44100 Hz stereo, two frames a block; frame 40 refused by the decoder.
std::string AacWithARefusedFrame() {
  const std::string adts =
      Ffmpeg("-f lavfi -i 'sine=frequency=500:duration=3' -ac 2 -ar 44100 -c:a aac -b:a 64k -f adts -");
  std::vector<std::string> frames = AdtsFramePayloads(adts);
  EXPECT_GT(frames.size(), 100u);
  const std::string codecData = std::string("\x02\x12\x10", 3);  // one byte, then AAC LC, 44100 Hz, two channels
  const Sorting sorting{"raac", CodecFormat{44100, 16, 2}, codecData, 0};
  const std::vector<std::string> lead(frames.begin(), frames.begin() + 3);
  const std::vector<std::string> refused =
      Sorted(sorting, lead, true, 1, 0, [&](uint32_t seed) { return RandomBytes(frames[40].size(), seed); });
  if (!refused.empty()) frames[40] = refused[0];
  std::vector<RmPacket> packets;
  for (size_t i = 0; i + 2 <= frames.size(); i += 2) {
    RmPacket packet;
    packet.payload = VariableFrameBlock({frames[i], frames[i + 1]});
    packet.timestamp = static_cast<uint32_t>(i * 1024 * 1000 / 44100);
    packet.flags = 2;
    packets.push_back(packet);
  }
  return Version5Rm(Version5StreamHeader("raac", "vbrf", 1, 0, 0, 44100, 2, codecData), packets);
}

// cook, joint stereo at 44100 Hz (the setup of tests/data/Real.rm), six genr
// groups of 16 stored frames of five 93-byte packets: random packets the
// decoder takes, but for one in the fourth group that it refuses.
std::string CookWithARefusedPacket() {
  Bytes setup;
  setup.BE32(0x01000003).BE16(2048).BE16(32).BE32(0).BE16(2).BE16(4);
  const Sorting sorting{"cook", CodecFormat{44100, 16, 2}, setup.str(), 93};
  const auto random = [](uint32_t seed) { return RandomBytes(93, 7000 + seed); };
  const size_t rows = 16, perFrame = 5, perGroup = rows * perFrame;
  std::vector<std::string> coded = Sorted(sorting, {}, false, 6 * perGroup, 1024 * 2 * 2, random);
  const std::vector<std::string> refused = Sorted(sorting, {coded.begin(), coded.begin() + 3}, true, 1, 0, random);
  if (coded.size() != 6 * perGroup || refused.empty()) return "";
  coded[3 * perGroup + 7] = refused[0];
  std::string audio;
  for (size_t g = 0; g < coded.size(); g += perGroup) {
    audio += GenrGroup(
        {coded.begin() + static_cast<std::ptrdiff_t>(g), coded.begin() + static_cast<std::ptrdiff_t>(g + perGroup)},
        rows, perFrame);
  }
  const RaHeader h = Version5StreamHeader("cook", "genr", rows, perFrame * 93, 93, 44100, 2, setup.str());
  return Version5Rm(h, FramesToPackets(0, audio, perFrame * 93, rows, perGroup * 1024 * 1000 / 44100));
}

// ffmpeg's .rm of `encoding` (4 s of a tone), its middle packet changed by `damage`.
std::string MuxedWithADamagedPacket(const std::string& encoding,
                                    const std::function<void(std::string&, size_t)>& damage) {
  const std::string path = ScratchDir() + "/muxed.rm";
  Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=4' " + encoding + " -f rm " + Quote(path));
  std::string rm = ReadWholeFile(path);
  const std::vector<size_t> starts = PacketStarts(rm);
  EXPECT_GT(starts.size(), 40u);
  if (starts.size() > 40) damage(rm, starts[starts.size() / 2]);
  return rm;
}

TEST(PeerDamagedFrames, AFrameTheCodecRefusesIsLostAudioOnEveryPath) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"aac.rm", AacWithARefusedFrame()},
      {"cook.rm", CookWithARefusedPacket()},
      // The AC-3 frame's sync word overwritten.
      {"ac3.rm", MuxedWithADamagedPacket("-c:a ac3 -b:a 64k -ar 48000 -ac 2",
                                         [](std::string& rm, size_t packet) { rm.replace(packet + 12, 2, 2, '\0'); })},
      // A 14.4 packet one byte short, its length in step.
      {"fourteen.rm", MuxedWithADamagedPacket("-c:a real_144 -ar 8000 -ac 1",
                                              [](std::string& rm, size_t packet) {
                                                rm.erase(packet + Be16(rm, packet + 2) - 1, 1);
                                                SetBe16(rm, packet + 2,
                                                        static_cast<uint16_t>(Be16(rm, packet + 2) - 1));
                                              })},
  };
  const std::string in = ScratchDir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const std::string source = in + "/" + c.name;
    WriteWholeFile(source, c.file);
    const CliRun run = Cli("convert --mode original -o " + Quote(ScratchDir() + "/a.wav") + " " + Quote(source));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string(c.name) + ": damaged: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("of frames not decodable"), std::string::npos) << run.err;
  }
  const std::string report = ScratchDir() + "/report.jsonl";
  const CliRun batch = Cli("batch --dest " + Quote(ScratchDir()) + " --report " + Quote(report) + " " + Quote(in));
  EXPECT_EQ(batch.status, 0) << batch.err;
  std::string lines;
  ASSERT_EQ(RunCommand("python3 -c 'import json,sys\nfor l in open(sys.argv[1]):\n r=json.loads(l)\n "
                       "print(r[\"source\"].split(\"/\")[-1], r[\"status\"], r[\"lost_seconds\"] > 0)' " +
                           Quote(report) + " | sort",
                       &lines),
            0);
  EXPECT_EQ(lines, "aac.rm damaged True\nac3.rm damaged True\ncook.rm damaged True\nfourteen.rm damaged True\n");
}

}  // namespace
}  // namespace tonvert::test
