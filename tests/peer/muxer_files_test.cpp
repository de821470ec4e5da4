// Files written by ffmpeg's rm muxer, whose DATA size runs past the end of
// the file (or, written to a pipe, is that of a chunk of no packets, as its
// count is): nothing of them is lost, so convert, batch and info say nothing
// of damage, the WAV holds what the peer decodes and info shows the file's
// own length. With random bytes over their middle, what is converted is
// their packets: no longer than the clean file, no more loud samples than
// the peer decodes, and no end announced past what the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "tests/codecs/module_decoding.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

// Wraps a path for the shell; a path that itself holds a single quote would end the quoting early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string Lower(std::string text) {
  // Taking unsigned char keeps bytes above 0x7F from reaching tolower as negative values, which is
  // undefined.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

struct Muxed {
  const char* name;
  const char* encoding;  // ffmpeg's output options
  bool toPipe;           // written to a pipe: the DATA size and packet count stay 0
};

const Muxed kMuxed[] = {
    {"fourteen.rm", "-ar 8000 -ac 1 -c:a real_144", false},
    {"ac3.rm", "-ar 44100 -ac 2 -c:a ac3 -b:a 96k", false},
    {"piped.rm", "-ar 8000 -ac 1 -c:a real_144", true},
};

// Standard error is merged into the returned text, so a warning on either stream is seen; `status`
// is overwritten by each call.
std::string Cli(const std::string& arguments, int& status) {
  std::string out;
  status = RunCommand(Quote(BinDir() + "tonvert-cli") + " " + arguments + " 2>&1 </dev/null", &out);
  return out;
}

TEST(PeerMuxerFiles, ConvertBatchAndInfoSayNothingOfDamage) {
  const std::string in = ScratchDir();
  const std::string out = ScratchDir();
  for (const Muxed& m : kMuxed) {
    Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=4' " + std::string(m.encoding) + " -y " +
           (m.toPipe ? "-f rm - > " : "") + Quote(in + "/" + m.name));
  }
  for (const Muxed& m : kMuxed) {
    SCOPED_TRACE(m.name);
    const std::string source = in + "/" + m.name;
    const std::string wavPath = out + "/" + m.name + ".wav";
    int status = 0;
    const std::string converted = Cli("convert --mode original -o " + Quote(wavPath) + " " + Quote(source), status);
    EXPECT_EQ(status, 0) << converted;
    EXPECT_EQ(Lower(converted).find("damage"), std::string::npos) << converted;
    const std::string wav = ReadWholeFile(wavPath);
    ASSERT_GE(wav.size(), 44u);
    const size_t peer = PeerPcm(source).size();
    EXPECT_GT(peer, 0u);
    EXPECT_GE(uint64_t{Le32At(wav, 40)} * 100, uint64_t{peer} * 95) << Le32At(wav, 40) << " of " << peer;

    const std::string info = Cli("info " + Quote(source), status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_EQ(Lower(info).find("damage"), std::string::npos) << info;
    const std::string length = std::to_string(ReadWholeFile(source).size() >> 10) + " KBytes\n";
    EXPECT_NE(info.find("File length: " + length), std::string::npos) << info;
  }
  int status = 0;
  const std::string batch = Cli("batch --dest " + Quote(ScratchDir()) + " " + Quote(in), status);
  EXPECT_EQ(status, 0) << batch;
  EXPECT_NE(batch.find("3 files: 3 written, 0 damaged, 0 failed"), std::string::npos) << batch;
  EXPECT_EQ(Lower(batch).find("damaged:"), std::string::npos) << batch;
}

// The 16-bit samples of a WAV file that this program wrote (its data chunk
// first, a LIST chunk after it).
std::string WavSamples(const std::string& wav) {
  if (wav.size() < 44 || wav.compare(36, 4, "data") != 0) return "";
  return wav.substr(44, Le32At(wav, 40));
}

int MagnitudeAt(const std::string& pcm, size_t i) {
  return std::abs(int(int16_t(uint16_t(uint8_t(pcm[i])) | uint16_t(uint8_t(pcm[i + 1])) << 8)));
}

int Peak(const std::string& pcm) {
  int peak = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) peak = std::max(peak, MagnitudeAt(pcm, i));
  return peak;
}

size_t SamplesAbove(const std::string& pcm, int level) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) count += MagnitudeAt(pcm, i) > level;
  return count;
}

// The offset of the packet header nearest the middle of a file whose DATA
// chunk's packets follow one another whole.
size_t MiddlePacket(const std::string& rm) {
  size_t at = rm.find("DATA") + 18;
  while (at + 12 <= rm.size() / 2) at += (size_t(uint8_t(rm[at + 2])) << 8) | uint8_t(rm[at + 3]);
  return at;
}

std::string LengthOff(std::string rm, int off) {
  const size_t at = MiddlePacket(rm);
  const int length = ((int(uint8_t(rm[at + 2])) << 8) | uint8_t(rm[at + 3])) + off;
  rm[at + 2] = char(length >> 8);
  rm[at + 3] = char(length);
  return rm;
}

std::string RandomOverTheMiddle(const std::string& rm, uint32_t seed) {
  return std::string(rm).replace(rm.size() / 2, 3000, RandomBytes(3000, seed));
}

// Damage that the campaign against the peer found telling: random bytes over
// the middle (a packet whose follower they reach would decode to noise, and
// behind them stand headers that read one byte off their place look
// plausible), and one length field one or two off (it lands on such a
// header). The packets converted are the file's: no longer than the clean
// file, at least 95 % of what the peer decodes where that is not more than
// the clean file, no more loud samples than the peer's, and the announced
// length the clean file's, not one from the DATA size past the end.
TEST(PeerMuxerFiles, DamageOverTheMiddleGivesOnlyThePacketsOfTheFile) {
  const struct Quiet {
    const char* name;
    const char* encoding;
  } quiet[] = {
      {"fourteen.rm", "-ar 8000 -ac 1 -c:a real_144"},
      {"ac3.rm", "-ar 48000 -ac 2 -c:a ac3 -b:a 64k"},
  };
  const struct Damage {
    std::string what;
    std::string (*apply)(const std::string& rm, uint32_t seed);
    uint32_t seed;
  } damages[] = {
      {"3000 random bytes, seed 1", RandomOverTheMiddle, 1},
      {"3000 random bytes, seed 2", RandomOverTheMiddle, 2},
      {"3000 random bytes, seed 3", RandomOverTheMiddle, 3},
      {"3000 random bytes, seed 4", RandomOverTheMiddle, 4},
      {"a length one too long", [](const std::string& rm, uint32_t) { return LengthOff(rm, 1); }, 0},
      {"a length two too long", [](const std::string& rm, uint32_t) { return LengthOff(rm, 2); }, 0},
      {"a length one too short", [](const std::string& rm, uint32_t) { return LengthOff(rm, -1); }, 0},
  };
  const std::string dir = ScratchDir();
  for (const Quiet& q : quiet) {
    SCOPED_TRACE(q.name);
    const std::string clean = dir + "/" + q.name;
    Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=22' -af volume=0.1 " + std::string(q.encoding) + " -y " +
           Quote(clean));
    int status = 0;
    const std::string wavPath = dir + "/out.wav";
    Cli("convert -f --mode original -o " + Quote(wavPath) + " " + Quote(clean), status);
    ASSERT_EQ(status, 0);
    const std::string cleanPcm = WavSamples(ReadWholeFile(wavPath));
    const int loud = 4 * Peak(cleanPcm);
    ASSERT_GT(loud, 0);
    const std::string bytes = ReadWholeFile(clean);
    for (const Damage& d : damages) {
      SCOPED_TRACE(d.what);
      const std::string path = dir + "/damaged.rm";
      WriteWholeFile(path, d.apply(bytes, d.seed));
      const std::string said = Cli("convert -f --mode original -o " + Quote(wavPath) + " " + Quote(path), status);
      EXPECT_EQ(status, 0) << said;
      EXPECT_NE(said.find("damaged: 1 region skipped, "), std::string::npos) << said;
      EXPECT_NE(said.find("of 22.0 s converted"), std::string::npos) << said;
      EXPECT_EQ(said.find("ends early"), std::string::npos) << said;
      const std::string ours = WavSamples(ReadWholeFile(wavPath));
      const std::string peer = PeerPcm(path);
      EXPECT_LE(ours.size(), cleanPcm.size());
      const size_t peerWithin = std::min(peer.size(), cleanPcm.size());
      EXPECT_GE(ours.size() * 100, peerWithin * 95) << ours.size() << " against " << peer.size();
      EXPECT_LE(SamplesAbove(ours, loud), SamplesAbove(peer, loud));
    }
  }
}

}  // namespace
}  // namespace tonvert::test
