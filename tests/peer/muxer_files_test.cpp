// Files written by ffmpeg's rm muxer, whose DATA size runs past the end of
// the file: nothing of them is lost, so convert, batch and info say nothing
// of damage, and the WAV holds what the peer decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "tests/codecs/module_decoding.h"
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
};

const Muxed kMuxed[] = {
    {"fourteen.rm", "-ar 8000 -ac 1 -c:a real_144"},
    {"ac3.rm", "-ar 44100 -ac 2 -c:a ac3 -b:a 96k"},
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
    Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=4' " + std::string(m.encoding) + " -y " + Quote(in + "/" + m.name));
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
    // Stops the whole test on a short file, before the size field at offset 40 is read.
    ASSERT_GE(wav.size(), 44u);
    const size_t peer = PeerPcm(source).size();
    EXPECT_GT(peer, 0u);
    // At least 95 % of the peer's bytes, in 64-bit integers so the products cannot overflow: for
    // 64000 peer bytes the data size must be 60800 or more. A longer output passes too.
    EXPECT_GE(uint64_t{Le32At(wav, 40)} * 100, uint64_t{peer} * 95) << Le32At(wav, 40) << " of " << peer;

    const std::string info = Cli("info " + Quote(source), status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_EQ(Lower(info).find("damage"), std::string::npos) << info;
  }
  int status = 0;
  const std::string batch = Cli("batch --dest " + Quote(ScratchDir()) + " " + Quote(in), status);
  EXPECT_EQ(status, 0) << batch;
  // The 2 is the number of entries in kMuxed, so a new entry there changes this text.
  EXPECT_NE(batch.find("2 files: 2 written, 0 damaged, 0 failed"), std::string::npos) << batch;
  // Searched with the colon, because the summary itself contains "0 damaged,".
  EXPECT_EQ(Lower(batch).find("damaged:"), std::string::npos) << batch;
}

}  // namespace
}  // namespace tonvert::test
