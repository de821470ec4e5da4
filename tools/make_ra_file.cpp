// make_ra_file: wraps raw codec frames into a .ra file (a version-4 header
// with the given stream description and texts), or with --rm into a .rm file
// with that one audio stream, a frame per packet. The .rm file's PROP and
// MDPR headers state the bit rate (from --bytes-per-minute), the packet
// sizes and the duration of the frames given.
//
//   make_ra_file [--codec NAME] [--interleaver ID] [--rate HZ] [--bits N]
//                [--channels N] [--frame BYTES] [--interleave N]
//                [--coded-frame BYTES] [--flavor N] [--bytes-per-minute N]
//                [--title T] [--author A] [--copyright C]
//                [--rm MILLISECONDS_PER_GROUP] FRAMES OUTPUT
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace {

// What the PROP and MDPR headers say of the stream alike.
struct StreamFigures {
  uint32_t bitRate = 0;  // bits per second, from the header's bytes per minute
  uint32_t maxPacket = 0;
  uint32_t averagePacket = 0;
  uint32_t milliseconds = 0;
};

StreamFigures Figures(const tonvert::test::RaHeader& h, size_t audioBytes,
                      const std::vector<tonvert::test::RmPacket>& packets) {
  StreamFigures f;
  f.bitRate = static_cast<uint32_t>(uint64_t{h.bitRateValue} * 8 / 60);
  uint64_t total = 0;
  for (const tonvert::test::RmPacket& p : packets) {
    const uint32_t size = static_cast<uint32_t>(12 + p.payload.size());
    f.maxPacket = std::max(f.maxPacket, size);
    total += size;
  }
  if (!packets.empty()) f.averagePacket = static_cast<uint32_t>(total / packets.size());
  if (h.bitRateValue != 0) f.milliseconds = static_cast<uint32_t>(uint64_t{audioBytes} * 60000 / h.bitRateValue);
  return f;
}

std::string PropBody(const tonvert::test::RaHeader& h, size_t audioBytes,
                     const std::vector<tonvert::test::RmPacket>& packets, uint32_t dataOffset) {
  const StreamFigures f = Figures(h, audioBytes, packets);
  tonvert::test::Bytes b;
  b.BE32(f.bitRate).BE32(f.bitRate).BE32(f.maxPacket).BE32(f.averagePacket);
  b.BE32(static_cast<uint32_t>(packets.size())).BE32(f.milliseconds).BE32(0);  // preroll
  b.BE32(0).BE32(dataOffset);                                                  // no index
  b.BE16(1).BE16(0);                                                           // one stream, no flags
  return b.str();
}

std::string MdprBody(const tonvert::test::RaHeader& h, size_t audioBytes,
                     const std::vector<tonvert::test::RmPacket>& packets, const std::string& after) {
  const StreamFigures f = Figures(h, audioBytes, packets);
  const std::string typeSpecific = tonvert::test::EmbeddedRaHeader(h, after);
  tonvert::test::Bytes b;
  b.BE16(0).BE32(f.bitRate).BE32(f.bitRate).BE32(f.maxPacket).BE32(f.averagePacket);
  b.BE32(0).BE32(0).BE32(f.milliseconds);  // start time, preroll, duration
  b.Text8("Audio Stream").Text8("audio/x-pn-realaudio");
  b.BE32(static_cast<uint32_t>(typeSpecific.size())).Raw(typeSpecific);
  return b.str();
}

}  // namespace

int main(int argc, char** argv) {
  tonvert::test::RaHeader h;
  h.codecName = "lpcJ";
  h.codedFrameSize = 20;
  h.bitRateValue = 60000;
  uint32_t rmMillisecondsPerGroup = 0;  // 0: a .ra file
  int i = 1;
  auto number = [&](const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); };
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--codec")
      h.codecName = value;
    else if (option == "--interleaver")
      h.interleaverId = value;
    else if (option == "--rate")
      h.sampleRate = static_cast<uint16_t>(number(value));
    else if (option == "--bits")
      h.bitsPerSample = static_cast<uint16_t>(number(value));
    else if (option == "--channels")
      h.channels = static_cast<uint16_t>(number(value));
    else if (option == "--frame")
      h.frameSize = static_cast<uint16_t>(number(value));
    else if (option == "--interleave")
      h.interleaveFactor = static_cast<uint16_t>(number(value));
    else if (option == "--coded-frame")
      h.codedFrameSize = number(value);
    else if (option == "--flavor")
      h.flavor = static_cast<uint16_t>(number(value));
    else if (option == "--bytes-per-minute")
      h.bitRateValue = number(value);
    else if (option == "--title")
      h.title = value;
    else if (option == "--author")
      h.author = value;
    else if (option == "--copyright")
      h.copyright = value;
    else if (option == "--rm")
      rmMillisecondsPerGroup = number(value);
    else {
      std::fprintf(stderr, "make_ra_file: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: make_ra_file [OPTIONS] FRAMES OUTPUT\n");
    return 2;
  }
  const std::string frames = tonvert::test::ReadWholeFile(argv[i]);
  if (frames.empty()) {
    std::fprintf(stderr, "make_ra_file: no frames in %s\n", argv[i]);
    return 1;
  }
  if (rmMillisecondsPerGroup != 0) {
    // Other readers expect two bytes, one byte and a 32-bit codec-data length
    // after the codec name of the embedded header.
    const std::vector<tonvert::test::RmPacket> packets =
        tonvert::test::FramesToPackets(0, frames, h.frameSize, h.interleaveFactor, rmMillisecondsPerGroup);
    tonvert::test::RmFile file;
    file.Rmf(4).Chunk("PROP", PropBody(h, frames.size(), packets, 0)).Cont(h.title, h.author, h.copyright);
    file.Chunk("MDPR", MdprBody(h, frames.size(), packets, std::string(7, '\0')));
    // The DATA chunk follows the headers: its offset is known once they are written.
    const uint32_t dataOffset = static_cast<uint32_t>(file.str().size());
    tonvert::test::RmFile whole;
    whole.Rmf(4).Chunk("PROP", PropBody(h, frames.size(), packets, dataOffset)).Cont(h.title, h.author, h.copyright);
    whole.Chunk("MDPR", MdprBody(h, frames.size(), packets, std::string(7, '\0'))).Data(packets);
    tonvert::test::WriteWholeFile(argv[i + 1], whole.str());
    return 0;
  }
  const std::string header = tonvert::test::RaFileHeader(h, frames.size());
  h.dataSize = static_cast<uint32_t>(header.size() + frames.size());
  tonvert::test::WriteWholeFile(argv[i + 1], tonvert::test::RaFile(h, frames));
  return 0;
}
