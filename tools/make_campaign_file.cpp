// make_campaign_file: writes a .rm file of a codec that no encoder here
// makes, for the mutant campaign (tools/mutant-campaign.py):
//   28_8  groups of 12 frames of 228 bytes, interleaved ("Int4"); random
//         payloads, which the codec decodes like any other
//   sipr  flavor 0: groups of 6 frames of 232 bytes in 29-byte sub-packets
//         ("sipr" interleaving); random payloads
//   cook  22050 Hz mono, a version-5 header, "genr" groups of 16 rows of
//         five 93-byte packets; random packets kept only when the codec
//         module decodes them to a whole frame
// About ten seconds each, in a .rm file (for 28_8, a .ra file when OUTPUT
// ends in .ra); the same SEED gives the same file.
//
//   make_campaign_file 28_8|sipr|cook SEED OUTPUT
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/codecs/module_handle.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace {

using tonvert::test::RaHeader;
using tonvert::test::RmFile;
using tonvert::test::RmPacket;

// Other readers expect two bytes, one byte and a 32-bit codec-data length
// after the codec name of a version-4 embedded header.
const std::string kAfterCodecName(7, '\0');

std::string RmOf(const RaHeader& header, const std::vector<RmPacket>& packets, const std::string& after) {
  RmFile file;
  file.Rmf(3).Prop(static_cast<uint32_t>(packets.size())).AudioMdpr(0, header, after).Data(packets);
  return file.str();
}

std::string TwentyEight(uint32_t seed, bool realAudioFile) {
  const RaHeader h = tonvert::test::TwentyEightStreamHeader();
  const std::string audio = tonvert::test::RandomBytes(size_t{12} * 228 * 7, seed);
  if (realAudioFile) return tonvert::test::RaFile(h, audio);
  return RmOf(h, tonvert::test::FramesToPackets(0, audio, 228, 12, 12 * 6 * 20), kAfterCodecName);
}

std::string Sipr(uint32_t seed) {
  const RaHeader h = tonvert::test::SiprStreamHeader();
  const std::string audio = tonvert::test::RandomBytes(size_t{6} * 232 * 6, seed);
  const uint32_t millisecondsPerGroup = 6 * 232 / 29 * 36;
  return RmOf(h, tonvert::test::FramesToPackets(0, audio, 232, 6, millisecondsPerGroup), kAfterCodecName);
}

std::string BE(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Random 93-byte packets that the cook module decodes to 512 samples.
std::vector<std::string> AcceptedCookPackets(const std::string& codecData, size_t count, uint32_t seed) {
  constexpr uint32_t kPacketSize = 93, kPcmBytes = 512 * 2;
  std::vector<std::string> packets;
  tonvert::test::ModuleHandle module("cook");
  CodecFormat format{22050, 16, 1};
  if (module.setCodecData == nullptr || module.initDecoder(&format) != 0) return packets;
  const CodecSetup setup{reinterpret_cast<const uint8_t*>(codecData.data()), static_cast<uint32_t>(codecData.size()),
                         kPacketSize};
  if (module.setCodecData(&setup) != 0) return packets;
  std::vector<uint8_t> pcm(RA_CODEC_MAX_OUTPUT(kPacketSize));
  for (uint32_t n = 0; packets.size() < count && n < 100 * count; ++n) {
    const std::string candidate = tonvert::test::RandomBytes(kPacketSize, seed * 100000 + n);
    uint32_t bytes = 0;
    module.decode(reinterpret_cast<const uint8_t*>(candidate.data()), kPacketSize, pcm.data(), &bytes, 0xFFFFFFFFu);
    if (bytes == kPcmBytes) packets.push_back(candidate);
  }
  module.freeDecoder();
  return packets;
}

std::string Cook(uint32_t seed) {
  constexpr uint16_t kRows = 16, kPerFrame = 5, kPacketSize = 93;
  constexpr size_t kGroups = 5;
  const std::string codecData = BE(0x01000001, 4) + BE(512, 2) + BE(20, 2) + BE(0, 4) + BE(0, 2) + BE(0, 2);
  RaHeader h = tonvert::test::Version5Header();
  h.codecName = "cook";
  h.interleaverId = "genr";
  h.interleaveFactor = kRows;
  h.frameSize = kPerFrame * kPacketSize;
  h.codedFrameSize = h.frameSize;
  h.extra44 = uint32_t{kPacketSize} << 16;
  h.sampleRate = 22050;
  h.codecData = codecData;
  const std::vector<std::string> coded = AcceptedCookPackets(codecData, kGroups * kRows * kPerFrame, seed);
  if (coded.size() < kGroups * kRows * kPerFrame) return "";
  std::string audio;
  const size_t perGroup = size_t{kRows} * kPerFrame;
  for (size_t g = 0; g < kGroups; ++g) {
    const std::vector<std::string> group(coded.begin() + static_cast<std::ptrdiff_t>(g * perGroup),
                                         coded.begin() + static_cast<std::ptrdiff_t>((g + 1) * perGroup));
    audio += tonvert::test::GenrGroup(group, kRows, kPerFrame);
  }
  const uint32_t millisecondsPerGroup = static_cast<uint32_t>(perGroup * 512 * 1000 / 22050);
  return RmOf(h, tonvert::test::FramesToPackets(0, audio, h.frameSize, kRows, millisecondsPerGroup), "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_campaign_file 28_8|sipr|cook SEED OUTPUT\n");
    return 2;
  }
  const std::string kind = argv[1];
  const auto seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  std::string file;
  const std::string output = argv[3];
  const bool realAudioFile = output.size() > 3 && output.compare(output.size() - 3, 3, ".ra") == 0;
  if (kind == "28_8")
    file = TwentyEight(seed, realAudioFile);
  else if (kind == "sipr")
    file = Sipr(seed);
  else if (kind == "cook")
    file = Cook(seed);
  else {
    std::fprintf(stderr, "make_campaign_file: unknown kind %s\n", kind.c_str());
    return 2;
  }
  if (file.empty()) {
    std::fprintf(stderr, "make_campaign_file: the codec module took too few packets\n");
    return 1;
  }
  tonvert::test::WriteWholeFile(output, file);
  return 0;
}
