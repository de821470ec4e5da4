// Writes the seed corpora of the fuzz targets: small .ra and .rm files of
// each layout the readers know, made with the fixture writer.
//   make_seeds OUTPUT_FOLDER [FRAMES_144 AC3_FRAMES AAC_ADTS]
// With the three frame files (raw 14.4 frames, raw AC-3 frames of 48000 Hz
// mono, AAC of 44100 Hz stereo in ADTS), streams for the real codec modules
// are written too.
#include <filesystem>
#include <string>

#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

using namespace tonvert::test;

namespace {

// Folder and name are joined with a slash. main creates the folders before the first write into
// them.
void Put(const std::string& folder, const std::string& name, const std::string& bytes) {
  WriteWholeFile(folder + "/" + name, bytes);
}

// The same stream in a version-5 header.
RaHeader Version5(RaHeader stream, const char* interleaver, uint16_t subPacketSize, const std::string& codecData) {
  // Starts from Version5Header's defaults, so a field not copied below keeps its default. The
  // stream's own interleaverId is dropped for the one passed in: Stream can't yield "genr" or
  // "vbrf".
  RaHeader h = Version5Header();
  h.codecName = stream.codecName;
  h.interleaverId = interleaver;
  h.interleaveFactor = stream.interleaveFactor;
  h.frameSize = stream.frameSize;
  h.codedFrameSize = stream.codedFrameSize;
  // The size goes in the upper half of the 32-bit field: 93 (0x5D) is stored as 0x005D0000. It is
  // widened before the shift because a uint16_t would promote to signed int, where a size of
  // 0x8000 or more does not fit.
  h.extra44 = uint32_t{subPacketSize} << 16;
  h.sampleRate = stream.sampleRate;
  h.channels = stream.channels;
  h.bitsPerSample = stream.bitsPerSample;
  h.flavor = stream.flavor;
  h.codecData = codecData;
  h.title = stream.title;
  h.author = stream.author;
  h.copyright = stream.copyright;
  return h;
}

// Builds a header from the few values that differ between streams. The interleave factor also
// picks the coded frame size and the interleaver, so changing a factor changes those too.
RaHeader Stream(const char* codec, uint16_t factor, uint16_t frame, uint16_t rate, uint16_t channels, uint16_t bits) {
  RaHeader h;
  h.codecName = codec;
  h.interleaveFactor = factor;
  h.frameSize = frame;
  h.sampleRate = rate;
  h.channels = channels;
  h.bitsPerSample = bits;
  // Factor 12 means frames of 228 bytes here, each holding six coded frames of 38. For other
  // factors the two sizes are equal.
  h.codedFrameSize = factor == 12 ? 38 : frame;
  h.interleaverId = factor == 12 ? "Int4" : factor == 6 ? "sipr" : "Int0";
  h.title = "T";
  h.author = "A";
  h.copyright = "C";
  return h;
}

// Declared here and defined after main, where the unnamed namespace is opened again.
void PutTestCodecStreams(const std::string& folder);
// The whole contents of the three frame files. main fills the fields by position, so their order
// must stay that of the command line.
struct RealFrames {
  std::string frames144;
  std::string ac3;
  std::string adts;
};
void PutRealCodecStreams(const std::string& folder, const RealFrames& frames);

}  // namespace

int main(int argc, char** argv) {
  // The frame files come all three or not at all. Any other count ends with status 2 before a
  // folder is made.
  if (argc != 2 && argc != 5) return 2;
  const std::string media = std::string(argv[1]) + "/media";
  const std::string entry = std::string(argv[1]) + "/equalizer_entry";
  const std::string jobTest = std::string(argv[1]) + "/job_test_codec";
  const std::string jobReal = std::string(argv[1]) + "/job_real_codecs";
  // Folders that exist already are no error. job_real_codecs is made even without frame files and
  // then gets no seeds.
  for (const std::string& folder : {media, entry, jobTest, jobReal}) std::filesystem::create_directories(folder);
  PutTestCodecStreams(media);
  PutTestCodecStreams(jobTest);
  if (argc == 5) {
    const RealFrames frames{ReadWholeFile(argv[2]), ReadWholeFile(argv[3]), ReadWholeFile(argv[4])};
    PutRealCodecStreams(media, frames);
    PutRealCodecStreams(jobReal, frames);
  }
  Put(entry, "neutral", "50 50 50 50 50 50 50 50 50 50 50 0");
  // Twelve numbers like the neutral entry, but reaching below 0 and above 100; the next one breaks
  // off at a letter after two numbers.
  Put(entry, "curve", "70 100 0 25 75 49 51 50 150 -3 2 1");
  Put(entry, "short", "10 20 x");
  const std::string paths = std::string(argv[1]) + "/output_path";
  std::filesystem::create_directories(paths);
  Put(paths, "beside", "/home/user/music/a.b.ra");
  // The length is given because the text holds a zero byte, the separator of source and folder,
  // where a plain C string would end: 14 bytes of source, the zero, 5 of folder. Here the dot is
  // in the source's folder, not in its file name.
  Put(paths, "folder", std::string("/my.music/song\0/out/", 20));
  Put(paths, "root", std::string("x.rm\0/", 6));
  return 0;
}

namespace {

void PutTestCodecStreams(const std::string& media) {
  Put(media, "ra_test_mono16.ra", RaFile(Stream("test", 1, 20, 8000, 1, 16), RandomBytes(200, 1)));
  Put(media, "ra_test_stereo8.ra", RaFile(Stream("test", 1, 20, 22050, 2, 8), RandomBytes(160, 2)));

  // Two whole groups: 24 frames at an interleave factor of 12.
  const RaHeader interleaved = Stream("test", 12, 228, 8000, 1, 16);
  Put(media, "rm_test_12x228.rm",
      RmFile()
          .Rmf()
          .Prop()
          .Cont("t", "a", "c")
          .AudioMdpr(0, interleaved)
          .Data(FramesToPackets(0, RandomBytes(24 * 228, 5), 228, 12))
          .str());
  // Stream number 1 instead of 0; the MDPR chunk and the packets must name the same one.
  const RaHeader sipr = Stream("test", 6, 232, 8000, 1, 16);
  Put(media, "rm_test_6x232.rm",
      RmFile().Rmf().AudioMdpr(1, sipr).Data(FramesToPackets(1, RandomBytes(12 * 232, 6), 232, 6)).str());
  const RaHeader plain = Stream("test", 1, 40, 44100, 2, 16);
  std::vector<RmPacket> packets = FramesToPackets(0, RandomBytes(400, 7), 40);
  // Ten packets of stream 0 are followed by one of stream 9, which no MDPR chunk declares.
  packets.push_back(RmPacket{9, RandomBytes(30, 8)});
  Put(media, "rm_test_plain.rm", RmFile().Rmf().Cont("", "", "").AudioMdpr(0, plain).Data(packets).str());

  // Version 5: genr groups of 4 frames of 3 packets, and frames of varying size.
  RaHeader genr = Version5(Stream("test", 4, 12, 8000, 1, 16), "genr", 4, "\x01\x02\x03");
  // Two whole groups take 2 * 4 * 12 = 96 bytes. The 20 bytes after them are one frame and 8 bytes
  // of another, so the file ends inside a group. The .rm file below holds just the two groups.
  Put(media, "ra5_test_genr.ra", RaFile(genr, RandomBytes(2 * 4 * 12 + 20, 11)));
  Put(media, "rm5_test_genr.rm",
      RmFile()
          .Rmf()
          .Cont("t", "a", "c", "comment")
          .AudioMdpr(0, genr)
          .Data(FramesToPackets(0, RandomBytes(2 * 4 * 12, 12), 12, 4))
          .str());
  // Frame size 0, as each block brings frames of its own sizes.
  RaHeader vbr = Version5(Stream("test", 1, 0, 8000, 1, 16), "vbrf", 0, "\x02\x12\x10");
  std::string blocks;
  std::vector<RmPacket> vbrPackets;
  for (uint32_t b = 0; b < 4; ++b) {
    // The two frames differ from block to block but add up to 37 bytes: 7 and 30 in the first, 10
    // and 27 in the last. The .ra file gets the blocks end to end, the .rm file one a packet.
    const std::string block = VariableFrameBlock({RandomBytes(7 + b, 20 + b), RandomBytes(30 - b, 30 + b)});
    blocks += block;
    vbrPackets.push_back(RmPacket{0, block});
  }
  Put(media, "ra5_test_vbrf.ra", RaFile(vbr, blocks));
  Put(media, "rm5_test_vbrf.rm", RmFile().Rmf().AudioMdpr(0, vbr).Data(vbrPackets).str());
}

// Every 16-bit word of AC-3 swapped, as dnet streams store it.
std::string SwapWords(std::string bytes) {
  // 0B 77 becomes 77 0B. An odd last byte stays in place.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// The AC-3 frames of a constant-rate stream: the first frame's size repeats.
size_t Ac3FrameSize(const std::string& ac3) {
  // The search starts at 2 to pass over the first frame's own sync word, so the string must begin
  // with a frame. Without a second sync word, all of it counts as one frame.
  const size_t next = ac3.find("\x0B\x77", 2);
  return next == std::string::npos ? ac3.size() : next;
}

// High byte first. Built from a list of characters, so a zero byte is kept. The AAC setup below, 2
// << 11 | 4 << 7 | 2 << 3 = 0x1210, becomes 12 10.
std::string BE16(uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

void PutVersion5RealCodecStreams(const std::string& folder, const RealFrames& frames) {
  // cook, joint stereo as in tests/data/Real.rm: 16 frames of five 93-byte packets.
  const std::string cookSetup = std::string("\x01\x00\x00\x03\x08\x00\x00\x20\x00\x00\x00\x00\x00\x02\x00\x04", 16);
  // One stored frame is 5 * 93 = 465 bytes, and 16 of them make the one group written to each
  // file.
  const RaHeader cook = Version5(Stream("cook", 16, 465, 44100, 2, 16), "genr", 93, cookSetup);
  Put(folder, "rm5_cook.rm",
      RmFile().Rmf().AudioMdpr(0, cook).Data(FramesToPackets(0, RandomBytes(16 * 465, 40), 465, 16)).str());
  Put(folder, "ra5_cook.ra", RaFile(cook, RandomBytes(16 * 465, 41)));
  // ATRAC3 mono: 8 frames of four 192-byte packets.
  const std::string atrcSetup = std::string("\x00\x00\x00\x04\x04\x00\x08\x8E\x00\x02\x00\x00", 12);
  const RaHeader atrc = Version5(Stream("atrc", 8, 768, 44100, 1, 16), "genr", 192, atrcSetup);
  Put(folder, "rm5_atrc.rm",
      RmFile().Rmf().AudioMdpr(0, atrc).Data(FramesToPackets(0, RandomBytes(8 * 768, 42), 768, 8)).str());
  // AAC LC, 44100 Hz stereo, two frames a block.
  const RaHeader aac =
      Version5(Stream("raac", 1, 0, 44100, 2, 16), "vbrf", 0, "\x02" + BE16(2u << 11 | 4u << 7 | 2u << 3));
  const std::vector<std::string> aacFrames = AdtsFramePayloads(frames.adts);
  std::vector<RmPacket> packets;
  std::string blocks;
  // Takes frames in pairs, 16 at most, which makes eight blocks. An odd last frame is left out:
  // five frames give two blocks.
  for (size_t i = 0; i + 2 <= aacFrames.size() && i < 16; i += 2) {
    const std::string block = VariableFrameBlock({aacFrames[i], aacFrames[i + 1]});
    packets.push_back(RmPacket{0, block});
    blocks += block;
  }
  Put(folder, "rm5_raac.rm", RmFile().Rmf().AudioMdpr(0, aac).Data(packets).str());
  Put(folder, "ra5_raac.ra", RaFile(aac, blocks));
  // sipr and 28.8 behind version-5 headers.
  const RaHeader sipr = Version5(Stream("sipr", 6, 232, 8000, 1, 16), "sipr", 29, "");
  // One group of six frames, each 232 = 8 * 29 bytes.
  Put(folder, "rm5_sipr.rm",
      RmFile().Rmf().AudioMdpr(0, sipr).Data(FramesToPackets(0, RandomBytes(6 * 232, 43), 232, 6)).str());
  const RaHeader ra288 = Version5(Stream("28_8", 12, 228, 8000, 1, 16), "Int4", 0, "");
  Put(folder, "ra5_28_8.ra", RaFile(ra288, RandomBytes(12 * 228, 44)));
  // RealAudio 1.0.
  RaVersion3 v3;
  v3.title = "T";
  v3.comment = "comment";
  // 800 bytes are 40 frames of 20 bytes. A shorter input gives fewer, since substr stops at the
  // end.
  Put(folder, "ra3_lpcJ.ra", RaVersion3File(v3, frames.frames144.substr(0, 800)));
}

void PutRealCodecStreams(const std::string& folder, const RealFrames& frames) {
  const std::string& frames144 = frames.frames144;
  const std::string& ac3 = frames.ac3;
  PutVersion5RealCodecStreams(folder, frames);
  Put(folder, "ra_lpcJ.ra", RaFile(Stream("lpcJ", 1, 20, 8000, 1, 16), frames144.substr(0, 800)));
  Put(folder, "rm_lpcJ.rm",
      RmFile()
          .Rmf()
          .Cont("t", "", "")
          .AudioMdpr(0, Stream("lpcJ", 1, 20, 8000, 1, 16))
          .Data(FramesToPackets(0, frames144.substr(0, 800), 20))
          .str());
  Put(folder, "ra_28_8.ra", RaFile(Stream("28_8", 12, 228, 8000, 1, 16), RandomBytes(2 * 12 * 228, 3)));
  RaHeader ra288 = Stream("28_8", 12, 228, 8000, 1, 16);
  Put(folder, "rm_28_8.rm",
      RmFile().Rmf().AudioMdpr(0, ra288).Data(FramesToPackets(0, RandomBytes(12 * 228, 9), 228, 12)).str());
  // Indexed by flavor. Each size is a multiple of its sub-packet: 8 * 29, 12 * 19, 8 * 37 and 16 *
  // 20.
  const uint16_t siprFrames[4] = {232, 228, 296, 320};  // whole sub-packets of 29, 19, 37, 20 bytes
  for (uint16_t flavor = 0; flavor < 4; ++flavor) {
    RaHeader sipr = Stream("sipr", 6, siprFrames[flavor], flavor == 3 ? 16000 : 8000, 1, 16);
    // Stream does not set the flavor, so it is set here to match the frame size chosen above.
    sipr.flavor = flavor;
    Put(folder, "rm_sipr" + std::to_string(flavor) + ".rm",
        RmFile()
            .Rmf()
            .AudioMdpr(0, sipr, std::string(7, '\0'))
            .Data(FramesToPackets(0, RandomBytes(6 * siprFrames[flavor], 10 + flavor), siprFrames[flavor], 6))
            .str());
  }
  const size_t frame = Ac3FrameSize(ac3);
  // At most four frames. AC-3 frames are whole 16-bit words, so swapping them joined gives the
  // same bytes as swapping each alone.
  const std::string dnet = SwapWords(ac3.substr(0, frame * 4));
  RaHeader h = Stream("dnet", 1, static_cast<uint16_t>(frame), 48000, 1, 16);
  Put(folder, "rm_dnet.rm", RmFile().Rmf().AudioMdpr(0, h).Data(FramesToPackets(0, dnet, frame)).str());
  Put(folder, "ra_dnet.ra", RaFile(h, dnet));
  // The same frames announcing the half rate (bitstream id 9): 24000 Hz.
  std::string half = ac3.substr(0, frame * 4);
  // Works on the unswapped bytes, where the id is in the byte at offset 5; after SwapWords it
  // would be at 4. The id fills the upper five bits and the lower three are kept: 0x40 (id 8)
  // becomes 0x48. The bound skips a last frame cut off before that byte.
  for (size_t offset = 0; offset + 5 < half.size(); offset += frame) {
    half[offset + 5] = static_cast<char>((9 << 3) | (half[offset + 5] & 7));
  }
  // The header must give the same halved rate as the patched frames.
  RaHeader halfRate = Stream("dnet", 1, static_cast<uint16_t>(frame), 24000, 1, 16);
  Put(folder, "ra_dnet_24000.ra", RaFile(halfRate, SwapWords(half)));
}
}  // namespace
