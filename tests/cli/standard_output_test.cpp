// tonvert-cli convert -o -: the WAV on standard output, every message on
// standard error.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::CliRun;
using test::Quote;

std::string SmallRa(size_t bytes = 400) {
  test::RaHeader header;
  header.codecName = "test";
  return test::RaFile(header, test::RandomBytes(bytes, 9));
}

std::string Cli() { return Quote(test::BinDir() + "tonvert-cli"); }

// Standard output sent to a file: that file is written as -o FILE writes it,
// with no --force needed for the file the shell made; nothing else goes there.
TEST(StandardOutput, AFileGetsTheWavAsMinusOWritesIt) {
  const std::string source = test::WriteFixture("a.ra", SmallRa());
  const std::string dir = test::ScratchDir();
  ASSERT_EQ(test::RunCli("convert -q -o " + Quote(dir + "/direct.wav") + " " + Quote(source)).status, 0);
  std::string out;
  const int status = test::RunCommand(
      Cli() + " convert -o - " + Quote(source) + " >" + Quote(dir + "/piped.wav") + " 2>" + Quote(dir + "/err"), &out);
  EXPECT_EQ(status, 0) << test::ReadWholeFile(dir + "/err");
  EXPECT_EQ(test::ReadWholeFile(dir + "/piped.wav"), test::ReadWholeFile(dir + "/direct.wav"));
  EXPECT_EQ(test::ReadWholeFile(dir + "/err").find("Wrote"), std::string::npos);
}

// The bytes after a chunk's id and size.
std::string ChunkData(const std::string& wav, const char* id) {
  const size_t at = wav.find(id, 12);
  return at == std::string::npos ? std::string() : wav.substr(at + 8);
}

// Into a pipe, the stream form: sizes of 0xFFFFFFFF, which sox and Python's
// wave read to the end of the stream, and the PCM that the file form holds.
TEST(StandardOutput, APipeGetsTheStreamThatReadersTakeToItsEnd) {
  const std::string source = test::WriteFixture("a.ra", SmallRa(20000));
  const std::string dir = test::ScratchDir();
  ASSERT_EQ(test::RunCli("convert -q -o " + Quote(dir + "/file.wav") + " " + Quote(source)).status, 0);
  const std::string file = test::ReadWholeFile(dir + "/file.wav");
  const uint32_t dataBytes = test::Le32At(file, 40);

  std::string out;
  ASSERT_EQ(test::RunCommand(Cli() + " convert -q -o - " + Quote(source) + " | cat >" + Quote(dir + "/piped.wav")), 0);
  const std::string piped = test::ReadWholeFile(dir + "/piped.wav");
  EXPECT_EQ(test::Le32At(piped, 4), 0xFFFFFFFFu);
  const std::string pcm = ChunkData(piped, "data");
  EXPECT_EQ(test::Le32At(piped, piped.size() - pcm.size() - 4), 0xFFFFFFFFu);
  EXPECT_EQ(pcm, file.substr(44, dataBytes));

  ASSERT_EQ(test::RunCommand(Cli() + " convert -q -o - " + Quote(source) + " | sox -t wav - -n stat 2>&1", &out), 0);
  const size_t samplesRead = out.find("Samples read:");
  ASSERT_NE(samplesRead, std::string::npos) << out;
  EXPECT_EQ(std::stoul(out.substr(samplesRead + 13)), dataBytes / 2) << out;
  ASSERT_EQ(test::RunCommand(
                Cli() + " convert -q -o - " + Quote(source) +
                    " | python3 -c 'import sys, wave; print(len(wave.open(sys.stdin.buffer).readframes(1 << 30)))'",
                &out),
            0);
  EXPECT_EQ(out, std::to_string(dataBytes) + "\n");
}

// A reader that goes away ends the stream: the writer does not hang, and
// its exit status is no success.
TEST(StandardOutput, AReaderThatLeavesEndsTheStreamWithAFailure) {
  const std::string source = test::WriteFixture("long.ra", SmallRa(400000));
  std::string out;
  EXPECT_EQ(test::RunCommand("bash -c " + Quote(Cli() + " convert -q -o - " + Quote(source) +
                                                " 2>/dev/null | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}"),
                             &out),
            0);
  EXPECT_NE(out, "0\n");
}

TEST(StandardOutput, AFailureWritesNothingThereAndSaysSo) {
  const std::string source = test::WriteFixture("fake.ra", "RIFF, not RealAudio");
  const std::string dir = test::ScratchDir();
  std::string out;
  const int status =
      test::RunCommand(Cli() + " convert -o - " + Quote(source) + " 2>" + Quote(dir + "/err") + " | wc -c", &out);
  EXPECT_EQ(status, 0);  // wc's
  EXPECT_EQ(out, "0\n");
  const std::string err = test::ReadWholeFile(dir + "/err");
  EXPECT_EQ(err.rfind("tonvert-cli: ", 0), 0u) << err;
  const CliRun run = test::RunCli("convert -o - " + Quote(source) + " >/dev/null");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace tonvert
