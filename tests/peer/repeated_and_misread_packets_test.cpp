// One packet repeated right after itself, or one packet's length field one
// off, in interleaved streams (28.8, sipr, cook, made as the mutant
// campaign makes them) and in ffmpeg's AAC: the output is never longer than
// the clean file's and loses at most the damaged packet's group, and the
// conversion says so. Digital silence, whose packets repeat, converts whole.
#include <gtest/gtest.h>

#include <string>

#include "tests/codecs/module_decoding.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string Cli(const std::string& arguments, int& status) {
  std::string out;
  status = RunCommand(Quote(BinDir() + "tonvert-cli") + " " + arguments + " 2>&1 </dev/null", &out);
  return out;
}

// The seconds of a WAV file that this program wrote.
double Seconds(const std::string& wav) {
  if (wav.size() < 44 || Le32At(wav, 28) == 0) return -1;
  return double(Le32At(wav, 40)) / Le32At(wav, 28);
}

double ConvertedSeconds(const std::string& source, std::string& said) {
  const std::string wav = ScratchDir() + "/out.wav";
  int status = 0;
  said = Cli("convert -f --mode original -o " + Quote(wav) + " " + Quote(source), status);
  EXPECT_EQ(status, 0) << said;
  return Seconds(ReadWholeFile(wav));
}

// The offset of the packet header nearest the middle of the DATA chunk.
size_t MiddlePacket(const std::string& rm) {
  size_t at = rm.find("DATA") + 18;
  while (at + 12 <= rm.size() / 2) at += (size_t(uint8_t(rm[at + 2])) << 8) | uint8_t(rm[at + 3]);
  return at;
}

size_t LengthAt(const std::string& rm, size_t at) { return (size_t(uint8_t(rm[at + 2])) << 8) | uint8_t(rm[at + 3]); }

std::string Repeated(const std::string& rm) {
  const size_t at = MiddlePacket(rm);
  return std::string(rm).insert(at + LengthAt(rm, at), rm.substr(at, LengthAt(rm, at)));
}

std::string LengthOff(std::string rm, int off) {
  const size_t at = MiddlePacket(rm);
  const size_t length = LengthAt(rm, at) + off;
  rm[at + 2] = char(length >> 8);
  rm[at + 3] = char(length);
  return rm;
}

TEST(PeerRepeatedAndMisreadPackets, CostAtMostTheirGroupAndAreSaid) {
  const std::string dir = ScratchDir();
  const struct Base {
    const char* name;
    std::string make;     // the command that writes it to the path that follows
    double groupSeconds;  // one interleaving group, or one AAC packet
  } bases[] = {
      {"288.rm", Quote(ShippedBinDir() + "../tools/make_campaign_file") + " 28_8 1", 1.44},
      {"sipr.rm", Quote(ShippedBinDir() + "../tools/make_campaign_file") + " sipr 1", 1.728},
      {"cook.rm", Quote(ShippedBinDir() + "../tools/make_campaign_file") + " cook 1", 80 * 512 / 22050.0},
      {"aac.rm", "", 2048 / 44100.0},
  };
  const struct Damage {
    const char* what;
    std::string (*apply)(const std::string& rm);
    const char* note;
  } damages[] = {
      {"repeated", Repeated, "1 packet repeated"},
      {"length +1", [](const std::string& rm) { return LengthOff(rm, 1); }, "damaged: "},
      {"length -1", [](const std::string& rm) { return LengthOff(rm, -1); }, "damaged: "},
      {"length +2", [](const std::string& rm) { return LengthOff(rm, 2); }, "damaged: "},
  };
  for (const Base& b : bases) {
    SCOPED_TRACE(b.name);
    const std::string clean = dir + "/" + b.name;
    if (b.make.empty()) {
      Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=6' -af volume=0.1 -ar 44100 -ac 2 -c:a aac -y " + Quote(clean));
    } else {
      ASSERT_EQ(RunCommand(b.make + " " + Quote(clean)), 0);
    }
    std::string said;
    const double whole = ConvertedSeconds(clean, said);
    ASSERT_GT(whole, 0) << said;
    const std::string bytes = ReadWholeFile(clean);
    for (const Damage& d : damages) {
      SCOPED_TRACE(d.what);
      const std::string path = dir + "/damaged.rm";
      WriteWholeFile(path, d.apply(bytes));
      const double seconds = ConvertedSeconds(path, said);
      EXPECT_LE(seconds, whole + 1e-9) << said;
      EXPECT_GE(seconds, whole - b.groupSeconds - 1e-3) << said;
      EXPECT_NE(said.find(d.note), std::string::npos) << said;
    }
  }
}

// ffmpeg stamps every 14.4 and AAC packet alike, and silence makes their
// payloads alike: packets that repeat there are audio, converted as many
// times as they stand, as long as a tone of the same length.
TEST(PeerRepeatedAndMisreadPackets, SilenceWhosePacketsRepeatConvertsWhole) {
  const std::string dir = ScratchDir();
  const char* encodings[] = {"-ar 8000 -ac 1 -c:a real_144", "-ar 48000 -ac 2 -c:a ac3 -b:a 64k",
                             "-ar 44100 -ac 2 -c:a aac"};
  for (const char* encoding : encodings) {
    SCOPED_TRACE(encoding);
    const std::string silence = dir + "/silence.rm", tone = dir + "/tone.rm";
    Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=5' -af volume=0 " + std::string(encoding) + " -y " +
           Quote(silence));
    Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=5' " + std::string(encoding) + " -y " + Quote(tone));
    std::string said, toneSaid;
    const double seconds = ConvertedSeconds(silence, said);
    EXPECT_EQ(said.find("repeated"), std::string::npos) << said;
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    EXPECT_GT(seconds, 4.9);
    EXPECT_DOUBLE_EQ(seconds, ConvertedSeconds(tone, toneSaid)) << toneSaid;
  }
}

}  // namespace
}  // namespace tonvert::test
