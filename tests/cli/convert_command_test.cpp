// tonvert-cli convert, run as a program: exit status, messages, output path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& text) { return "'" + text + "'"; }

CommandRun Convert(const std::string& arguments) {
  const std::string errFile = test::ScratchDir() + "/stderr";
  CommandRun run;
  run.status = test::RunCommand(Quote(test::BinDir() + "tonvert-cli") + " convert " + arguments + " 2>" +
                                    Quote(errFile) + " </dev/null",
                                &run.out);
  run.err = test::ReadWholeFile(errFile);
  return run;
}

// Two 20-byte frames of 16-bit mono for ra32test.so.
std::string SmallRa(const std::string& codec = "test") {
  test::RaHeader header;
  header.codecName = codec;
  return test::RaFile(header, test::RandomBytes(40, 5));
}

using test::Le32At;

uint16_t ChannelsOf(const std::string& wav) { return test::Le16At(wav, 22); }

TEST(ConvertCommand, HelpIsAManualPage) {
  for (const char* option : {"--help", "-h"}) {
    const CommandRun run = Convert(option);
    EXPECT_EQ(run.status, 0);
    for (const char* part : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                             "tonvert-cli convert [--mode original|stereo|cd] [--eq \"TWELVE NUMBERS\"] "
                             "[-o OUTPUT.wav] FILE"}) {
      EXPECT_NE(run.out.find(part), std::string::npos) << part;
    }
  }
}

TEST(ConvertCommand, UsageErrorsExitWith2) {
  const std::string source = Quote(test::WriteFixture("a.ra", SmallRa()));
  for (const std::string& arguments :
       {std::string(), "--bogus " + source, "--mode " + source, "--mode mono " + source, std::string("-o"),
        source + " " + source, "--eq '1 2 3' " + source, "--eq '1 2 3 4 5 6 7 8 9 10 11 12 13' " + source,
        "--eq '50 50 50 50 50 50 50 50 50 50 50 x' " + source, "--eq '50 50 50 50 50 50 50 50 50 50 50 1.5' " + source}) {
    const CommandRun run = Convert(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("tonvert-cli convert: "), std::string::npos) << arguments;
  }
}

// Without -o the WAV file goes beside its source, named by the source's file
// name up to its first dot.
TEST(ConvertCommand, DefaultOutputGoesBesideSource) {
  const std::string source = test::WriteFixture("take.1.ra", SmallRa());
  const std::string folder = std::filesystem::path(source).parent_path();
  const CommandRun run = Convert(Quote(source));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;  // no progress bar when standard error is not a terminal
  EXPECT_EQ(run.out, "Wrote " + folder + "/take.wav\n");
  const std::string wav = test::ReadWholeFile(folder + "/take.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(ChannelsOf(wav), 1);
}

// --mode names the output form directly; -o chooses the file.
TEST(ConvertCommand, OptionsChooseOutputAndMode) {
  struct Case {
    const char* mode;
    uint16_t channels;
    uint32_t rate;
  } cases[] = {{"original", 1, 8000}, {"stereo", 2, 8000}, {"cd", 2, 44100}};
  const std::string source = test::WriteFixture("a.ra", SmallRa());
  for (const Case& c : cases) {
    const std::string output = test::ScratchDir() + "/chosen.wav";
    const CommandRun run = Convert(std::string("--mode ") + c.mode + " --eq '50 60 50 50 50 50 50 50 50 50 50 1' -o " +
                                   Quote(output) + " " + Quote(source));
    EXPECT_EQ(run.status, 0) << c.mode << ": " << run.err;
    const std::string wav = test::ReadWholeFile(output);
    ASSERT_GE(wav.size(), 44u) << c.mode;
    EXPECT_EQ(ChannelsOf(wav), c.channels) << c.mode;
    EXPECT_EQ(Le32At(wav, 24), c.rate) << c.mode;
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(source).parent_path() / "a.wav"));
}

// A failed job exits with 1 and the text of its own code.
TEST(ConvertCommand, FailuresExitWith1AndTheJobsMessage) {
  struct Case {
    std::string source;
    std::string message;
  } cases[] = {
      {test::ScratchDir() + "/missing.ra", "Errror opening file for reading"},
      {test::WriteFixture("nocodec.ra", SmallRa("nosuchcodec")),
       "nosuchcodec: no codec module for this codec\nDoes not support decompression.\nMake sure that you have installed RealAudio or RealAudio Plus Player 5.0"},
      {test::WriteFixture("riff.ra", "RIFF\x24\0\0\0WAVE"), "Not RealAudioFile"},
  };
  for (const Case& c : cases) {
    const CommandRun run = Convert(Quote(c.source));
    EXPECT_EQ(run.status, 1) << c.source;
    EXPECT_EQ(run.err, "tonvert-cli: " + c.source + ": " + c.message + "\n");
    EXPECT_TRUE(run.out.empty());
  }
}

// A source whose own name is the WAV name is never overwritten.
TEST(ConvertCommand, RefusesToReplaceTheSource) {
  const std::string source = test::WriteFixture("song.wav", SmallRa());
  for (const std::string& arguments : {Quote(source), "-o " + Quote(source) + " " + Quote(source)}) {
    const CommandRun run = Convert(arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_NE(run.err.find("would replace the source"), std::string::npos);
  }
  EXPECT_EQ(test::ReadWholeFile(source), SmallRa());
}

// Ctrl-C stops the job like the Stop button: the WAV file keeps its header
// with zero sizes and the frames written so far, and the exit status is 1.
TEST(ConvertCommand, InterruptStopsTheJob) {
  test::RaHeader header;
  header.codecName = "test";
  const std::string source = test::WriteFixture("long.ra", test::RaFile(header, test::RandomBytes(8000000, 9)));
  const std::string output = test::ScratchDir() + "/long.wav";
  const std::string errFile = test::ScratchDir() + "/stderr";
  // Interrupt as soon as the first frames are in the file, long before the end.
  const std::string script = Quote(test::BinDir() + "tonvert-cli") + " convert -o " + Quote(output) + " " +
                             Quote(source) + " 2>" + Quote(errFile) + " & pid=$!; " +
                             "while [ \"$(stat -c %s " + Quote(output) + " 2>/dev/null || echo 0)\" -le 44 ]; do " +
                             "sleep 0.001; done; kill -INT $pid; wait $pid; echo $?";
  std::string status;
  ASSERT_EQ(test::RunCommand("sh -c " + Quote(script), &status), 0);
  EXPECT_EQ(status, "1\n");
  EXPECT_EQ(test::ReadWholeFile(errFile), "tonvert-cli: stopped; " + output + " keeps what was written so far\n");
  const std::string wav = test::ReadWholeFile(output);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_LT(wav.size(), 44u + 2 * 8000000);
  EXPECT_EQ(wav.substr(4, 4), std::string(4, '\0'));
  EXPECT_EQ(wav.substr(40, 4), std::string(4, '\0'));
  EXPECT_EQ((wav.size() - 44) % 40, 0u);
  EXPECT_EQ(wav.find("LIST"), std::string::npos);
}

}  // namespace
}  // namespace tonvert
