// Damaged .rm files against the peer: 20 s of 14.4 (real frames from the
// peer's encoder, one per packet), damaged in four ways. For each:
// - the conversion succeeds and says on standard error that the source is
//   damaged;
// - the audio recovered, counted as the packets of the clean file that came
//   out undamaged, is at least 95 % of what ffmpeg recovers (its packets are
//   read with ffprobe; a garbage packet made of the bytes of several is not
//   audio recovered, however long it plays);
// - our PCM equals what the peer decodes from the packets we took, in that
//   order (the codec keeps state from frame to frame, so PCM is compared
//   over the same frame sequence), and up to the first damaged packet it
//   equals the peer's own output.
// The figures go to the test's output for docs/robustness.md.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/realmedia_walk.h"
#include "platform/file.h"
#include "tests/codecs/module_decoding.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

constexpr size_t kFrameBytes = 20;
constexpr size_t kPacketBytes = 12 + kFrameBytes;
constexpr size_t kSamplesPerFrame = 160;
constexpr double kSecondsPerFrame = 0.02;
const std::string kAfterCodecName(7, '\0');

std::string Quote(const std::string& text) { return "'" + text + "'"; }

RaHeader LpcJHeader() {
  RaHeader h;
  h.codecName = "lpcJ";
  h.interleaverId = "Int0";
  h.frameSize = kFrameBytes;
  h.codedFrameSize = kFrameBytes;
  h.bitRateValue = 60000;
  return h;
}

std::string RmOfFrames(const std::vector<std::string>& frames) {
  std::vector<RmPacket> packets;
  for (size_t i = 0; i < frames.size(); ++i) {
    RmPacket packet;
    packet.payload = frames[i];
    packet.timestamp = static_cast<uint32_t>(i * 20);
    packet.flags = 2;
    packets.push_back(packet);
  }
  RmFile file;
  file.Rmf(4).Prop(static_cast<uint32_t>(packets.size())).Cont("", "", "").AudioMdpr(0, LpcJHeader(), kAfterCodecName);
  return file.Data(packets).str();
}

struct Clean {
  std::string bytes;
  size_t dataChunk = 0;              // offset of "DATA"
  std::vector<size_t> packetStarts;  // offsets of the packet headers
};

Clean MakeClean() {
  const std::string encoded = Ffmpeg(
      "-f lavfi -i 'sine=frequency=310:duration=20,volume=4' -f lavfi -i 'anoisesrc=d=20:a=0.05' "
      "-filter_complex amix -ac 1 -ar 8000 -c:a real_144 -f data -");
  std::vector<std::string> frames;
  for (size_t at = 0; at + kFrameBytes <= encoded.size(); at += kFrameBytes)
    frames.push_back(encoded.substr(at, kFrameBytes));
  Clean clean;
  clean.bytes = RmOfFrames(frames);
  clean.dataChunk = clean.bytes.find("DATA");
  for (size_t k = 0; k < frames.size(); ++k) clean.packetStarts.push_back(clean.dataChunk + 18 + k * kPacketBytes);
  return clean;
}

struct Damage {
  const char* kind;
  std::string (*apply)(const Clean& clean);
};

std::string BadLength(const Clean& clean) {
  std::string bytes = clean.bytes;
  const size_t packet = clean.packetStarts[clean.packetStarts.size() / 2];
  bytes[packet + 2] = 0;
  bytes[packet + 3] = 5;
  return bytes;
}

std::string Every997(const Clean& clean) {
  std::string bytes = clean.bytes;
  for (size_t at = 997; at < bytes.size(); at += 997) bytes[at] = '\x5a';
  return bytes;
}

std::string CutAt60(const Clean& clean) { return clean.bytes.substr(0, clean.bytes.size() * 60 / 100); }

std::string DataSizeHalved(const Clean& clean) {
  std::string bytes = clean.bytes;
  const size_t field = clean.dataChunk + 4;
  const uint32_t size = (uint32_t(uint8_t(bytes[field])) << 24) | (uint32_t(uint8_t(bytes[field + 1])) << 16) |
                        (uint32_t(uint8_t(bytes[field + 2])) << 8) | uint8_t(bytes[field + 3]);
  Bytes half;
  half.BE32(size / 2);
  bytes.replace(field, 4, half.str());
  return bytes;
}

// The packets of the clean file that are whole in the damaged one, by the
// offset of their header.
std::set<int64_t> UndamagedPackets(const Clean& clean, const std::string& damaged) {
  std::set<int64_t> whole;
  for (size_t start : clean.packetStarts) {
    if (start + kPacketBytes > damaged.size()) continue;
    if (damaged.compare(start, kPacketBytes, clean.bytes, start, kPacketBytes) == 0) whole.insert(int64_t(start));
  }
  return whole;
}

struct PeerPacket {
  int64_t position;  // of its header
  size_t size;
};

// The peer gives a packet's position as that of its payload.
constexpr int64_t kPeerPositionAfterHeader = 12;

std::vector<PeerPacket> PeerPackets(const std::string& path) {
  std::string out;
  RunCommand("ffprobe -v quiet -show_entries packet=pos,size -of compact=p=0 " + Quote(path), &out);
  std::vector<PeerPacket> packets;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::map<std::string, std::string> fields;
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, '|');) {
      const size_t eq = item.find('=');
      if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
    }
    if (fields.count("pos") != 0 && fields.count("size") != 0 && fields["pos"] != "N/A") {
      packets.push_back({std::stoll(fields["pos"]) - kPeerPositionAfterHeader, std::stoul(fields["size"])});
    }
  }
  return packets;
}

// The packets of the stream that our walk takes, with their payloads.
std::vector<std::pair<int64_t, std::string>> OurPackets(const std::string& path, const std::string& bytes) {
  std::vector<std::pair<int64_t, std::string>> packets;
  platform::File* file = platform::FileOpenRead(path.c_str());
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return packets;
  RealMediaWalk walk;
  BeginWalk(walk, file, 0);
  WalkPacket packet;
  while (NextPacket(walk, packet)) {
    packets.emplace_back(packet.position, bytes.substr(size_t(packet.position) + 12, packet.payloadSize));
  }
  platform::FileClose(file);
  return packets;
}

std::string WavData(const std::string& wav) {
  if (wav.size() < 44 || wav.compare(36, 4, "data") != 0) return "";
  return wav.substr(44, Le32At(wav, 40));
}

TEST(PeerDamagedSource, RecoversAtLeastWhatThePeerRecovers) {
  const Clean clean = MakeClean();
  ASSERT_GT(clean.packetStarts.size(), 990u);
  const Damage damages[] = {
      {"one bad packet length", BadLength},
      {"a byte overwritten every 997 bytes", Every997},
      {"cut at 60 %", CutAt60},
      {"DATA chunk size halved", DataSizeHalved},
  };
  const std::string dir = ScratchDir();
  std::printf("| damage | packets whole | ours: recovered / output | peer: recovered / output |\n");
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.kind);
    const std::string bytes = damage.apply(clean);
    const std::string path = dir + "/damaged.rm";
    WriteWholeFile(path, bytes);
    const std::set<int64_t> whole = UndamagedPackets(clean, bytes);

    std::string messages;
    const int status = RunCommand(Quote(BinDir() + "tonvert-cli") + " convert -f --mode original -o " +
                                      Quote(dir + "/out.wav") + " " + Quote(path) + " 2>&1 >/dev/null </dev/null",
                                  &messages);
    EXPECT_EQ(status, 0) << messages;
    EXPECT_NE(messages.find(path + ": damaged: "), std::string::npos) << messages;
    const std::string ours = WavData(ReadWholeFile(dir + "/out.wav"));

    const std::vector<std::pair<int64_t, std::string>> taken = OurPackets(path, bytes);
    size_t oursRecovered = 0;
    std::vector<std::string> takenFrames;
    for (const auto& [position, payload] : taken) {
      oursRecovered += whole.count(position) != 0 && payload.size() == kFrameBytes;
      takenFrames.push_back(payload);
    }
    size_t peerRecovered = 0;
    for (const PeerPacket& packet : PeerPackets(path)) {
      peerRecovered += whole.count(packet.position) != 0 && packet.size == kFrameBytes;
    }
    const std::string peer = Ffmpeg("-i " + Quote(path) + " -f s16le - 2>/dev/null");
    EXPECT_GE(double(oursRecovered), 0.95 * double(peerRecovered)) << oursRecovered << " against " << peerRecovered;
    EXPECT_GE(double(oursRecovered), 0.95 * double(whole.size())) << oursRecovered << " of " << whole.size();

    // The same frames in the same order, decoded by the peer from a clean file.
    const std::string retold = dir + "/taken.rm";
    WriteWholeFile(retold, RmOfFrames(takenFrames));
    EXPECT_EQ(ComparePcm(ours, PeerPcm(retold)), "");

    // Up to the first damaged packet, our output is the peer's own.
    size_t before = 0;
    while (before < clean.packetStarts.size() && whole.count(int64_t(clean.packetStarts[before])) != 0) ++before;
    const size_t prefix = std::min({before * kSamplesPerFrame * 2, ours.size(), peer.size()});
    EXPECT_EQ(ComparePcm(ours.substr(0, prefix), peer.substr(0, prefix)), "");

    std::printf("| %s | %.1f s | %.1f s / %.1f s | %.1f s / %.1f s |\n", damage.kind, whole.size() * kSecondsPerFrame,
                oursRecovered * kSecondsPerFrame, ours.size() / 16000.0, peerRecovered * kSecondsPerFrame,
                peer.size() / 16000.0);
  }
}

}  // namespace
}  // namespace tonvert::test
