// Writes the seed corpora of the fuzz targets: small .ra and .rm files of
// each layout the readers know, made with the fixture writer.
//   make_seeds OUTPUT_FOLDER
#include <filesystem>
#include <string>

#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

using namespace tonvert::test;

namespace {

void Put(const std::string& folder, const std::string& name, const std::string& bytes) {
  WriteWholeFile(folder + "/" + name, bytes);
}

RaHeader Stream(const char* codec, uint16_t factor, uint16_t frame, uint16_t rate, uint16_t channels, uint16_t bits) {
  RaHeader h;
  h.codecName = codec;
  h.interleaveFactor = factor;
  h.frameSize = frame;
  h.sampleRate = rate;
  h.channels = channels;
  h.bitsPerSample = bits;
  h.codedFrameSize = factor == 12 ? 38 : frame;
  h.interleaverId = factor == 12 ? "Int4" : factor == 6 ? "sipr" : "Int0";
  h.title = "T";
  h.author = "A";
  h.copyright = "C";
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string media = std::string(argv[1]) + "/media";
  const std::string entry = std::string(argv[1]) + "/equalizer_entry";
  std::filesystem::create_directories(media);
  std::filesystem::create_directories(entry);

  Put(media, "ra_test_mono16.ra", RaFile(Stream("test", 1, 20, 8000, 1, 16), RandomBytes(200, 1)));
  Put(media, "ra_test_stereo8.ra", RaFile(Stream("test", 1, 20, 22050, 2, 8), RandomBytes(160, 2)));
  Put(media, "ra_28_8.ra", RaFile(Stream("28_8", 12, 228, 8000, 1, 16), RandomBytes(2 * 12 * 228, 3)));
  Put(media, "ra_lpcJ.ra", RaFile(Stream("lpcJ", 1, 20, 8000, 1, 16), RandomBytes(400, 4)));

  const RaHeader interleaved = Stream("test", 12, 228, 8000, 1, 16);
  Put(media, "rm_test_12x228.rm",
      RmFile().Rmf().Prop().Cont("t", "a", "c").AudioMdpr(0, interleaved)
          .Data(FramesToPackets(0, RandomBytes(24 * 228, 5), 228, 12)).str());
  const RaHeader sipr = Stream("test", 6, 232, 8000, 1, 16);
  Put(media, "rm_test_6x232.rm",
      RmFile().Rmf().AudioMdpr(1, sipr).Data(FramesToPackets(1, RandomBytes(12 * 232, 6), 232, 6)).str());
  const RaHeader plain = Stream("test", 1, 40, 44100, 2, 16);
  std::vector<RmPacket> packets = FramesToPackets(0, RandomBytes(400, 7), 40);
  packets.push_back(RmPacket{9, RandomBytes(30, 8)});
  Put(media, "rm_test_plain.rm", RmFile().Rmf().Cont("", "", "").AudioMdpr(0, plain).Data(packets).str());

  Put(entry, "neutral", "50 50 50 50 50 50 50 50 50 50 50 0");
  Put(entry, "curve", "70 100 0 25 75 49 51 50 150 -3 2 1");
  Put(entry, "short", "10 20 x");
  return 0;
}
