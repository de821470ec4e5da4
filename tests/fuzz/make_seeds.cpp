// Writes the seed corpora of the fuzz targets: small .ra and .rm files of
// each layout the readers know, made with the fixture writer.
//   make_seeds OUTPUT_FOLDER [FRAMES_144 AC3_FRAMES]
// With the two frame files (raw 14.4 frames, raw AC-3 frames of 48000 Hz
// mono), streams for the real codec modules are written too.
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

void PutTestCodecStreams(const std::string& folder);
void PutRealCodecStreams(const std::string& folder, const std::string& frames144, const std::string& ac3);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return 2;
  const std::string media = std::string(argv[1]) + "/media";
  const std::string entry = std::string(argv[1]) + "/equalizer_entry";
  const std::string jobTest = std::string(argv[1]) + "/job_test_codec";
  const std::string jobReal = std::string(argv[1]) + "/job_real_codecs";
  for (const std::string& folder : {media, entry, jobTest, jobReal}) std::filesystem::create_directories(folder);
  PutTestCodecStreams(media);
  PutTestCodecStreams(jobTest);
  if (argc == 4) {
    const std::string frames144 = ReadWholeFile(argv[2]);
    const std::string ac3 = ReadWholeFile(argv[3]);
    PutRealCodecStreams(media, frames144, ac3);
    PutRealCodecStreams(jobReal, frames144, ac3);
  }
  Put(entry, "neutral", "50 50 50 50 50 50 50 50 50 50 50 0");
  Put(entry, "curve", "70 100 0 25 75 49 51 50 150 -3 2 1");
  Put(entry, "short", "10 20 x");
  const std::string paths = std::string(argv[1]) + "/output_path";
  std::filesystem::create_directories(paths);
  Put(paths, "beside", "/home/user/music/a.b.ra");
  Put(paths, "folder", std::string("/my.music/song\0/out/", 20));
  Put(paths, "root", std::string("x.rm\0/", 6));
  return 0;
}

namespace {

void PutTestCodecStreams(const std::string& media) {
  Put(media, "ra_test_mono16.ra", RaFile(Stream("test", 1, 20, 8000, 1, 16), RandomBytes(200, 1)));
  Put(media, "ra_test_stereo8.ra", RaFile(Stream("test", 1, 20, 22050, 2, 8), RandomBytes(160, 2)));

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
}

// Every 16-bit word of AC-3 swapped, as dnet streams store it.
std::string SwapWords(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// The AC-3 frames of a constant-rate stream: the first frame's size repeats.
size_t Ac3FrameSize(const std::string& ac3) {
  const size_t next = ac3.find("\x0B\x77", 2);
  return next == std::string::npos ? ac3.size() : next;
}

void PutRealCodecStreams(const std::string& folder, const std::string& frames144, const std::string& ac3) {
  Put(folder, "ra_lpcJ.ra", RaFile(Stream("lpcJ", 1, 20, 8000, 1, 16), frames144.substr(0, 800)));
  Put(folder, "rm_lpcJ.rm",
      RmFile().Rmf().Cont("t", "", "").AudioMdpr(0, Stream("lpcJ", 1, 20, 8000, 1, 16))
          .Data(FramesToPackets(0, frames144.substr(0, 800), 20)).str());
  Put(folder, "ra_28_8.ra", RaFile(Stream("28_8", 12, 228, 8000, 1, 16), RandomBytes(2 * 12 * 228, 3)));
  RaHeader ra288 = Stream("28_8", 12, 228, 8000, 1, 16);
  Put(folder, "rm_28_8.rm",
      RmFile().Rmf().AudioMdpr(0, ra288).Data(FramesToPackets(0, RandomBytes(12 * 228, 9), 228, 12)).str());
  const uint16_t siprFrames[4] = {232, 228, 296, 320};  // whole sub-packets of 29, 19, 37, 20 bytes
  for (uint16_t flavor = 0; flavor < 4; ++flavor) {
    RaHeader sipr = Stream("sipr", 6, siprFrames[flavor], flavor == 3 ? 16000 : 8000, 1, 16);
    sipr.flavor = flavor;
    Put(folder, "rm_sipr" + std::to_string(flavor) + ".rm",
        RmFile().Rmf().AudioMdpr(0, sipr, std::string(7, '\0'))
            .Data(FramesToPackets(0, RandomBytes(6 * siprFrames[flavor], 10 + flavor), siprFrames[flavor], 6)).str());
  }
  const size_t frame = Ac3FrameSize(ac3);
  const std::string dnet = SwapWords(ac3.substr(0, frame * 4));
  RaHeader h = Stream("dnet", 1, static_cast<uint16_t>(frame), 48000, 1, 16);
  Put(folder, "rm_dnet.rm", RmFile().Rmf().AudioMdpr(0, h).Data(FramesToPackets(0, dnet, frame)).str());
  Put(folder, "ra_dnet.ra", RaFile(h, dnet));
}
}  // namespace
