// tonvert-cli convert - and info -: the source read from standard input, a
// pipe as well as a file the shell opened.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::Quote;

std::string SmallRa() {
  test::RaHeader header;
  header.codecName = "test";
  header.title = "Piped";
  return test::RaFile(header, test::RandomBytes(4000, 5));
}

std::string Cli() { return Quote(test::BinDir() + "tonvert-cli"); }

// A pipe, and a file given with '<', give the very file that naming the source gives.
TEST(StandardInput, ConvertReadsAPipeOrAFileAsItReadsTheNamedFile) {
  const std::string source = test::WriteFixture("a.ra", SmallRa());
  const std::string dir = test::ScratchDir();
  ASSERT_EQ(test::RunCli("convert -q -o " + Quote(dir + "/named.wav") + " " + Quote(source)).status, 0);
  const std::string named = test::ReadWholeFile(dir + "/named.wav");
  struct Case {
    const char* name;
    std::string command;
  } cases[] = {
      {"pipe.wav", "cat " + Quote(source) + " | " + Cli() + " convert - -o pipe.wav"},
      {"redirected.flac", Cli() + " convert - -o redirected.flac <" + Quote(source)},
      {"through.wav", "cat " + Quote(source) + " | " + Cli() + " convert -q -o - - > through.wav"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(test::RunCommand("cd " + Quote(dir) + " && " + c.command + " 2>&1", &out), 0) << c.command << out;
    const std::string written = test::ReadWholeFile(dir + "/" + c.name);
    if (std::string(c.name).find(".flac") != std::string::npos) {
      EXPECT_EQ(test::RunCommand("flac -s -t " + Quote(dir + "/" + c.name)), 0);
    } else {
      EXPECT_EQ(written, named) << c.command;
    }
  }
  // The temporary copy has no name: nothing is left in the folder the copies go to.
  const std::string spool = test::ScratchDir();
  ASSERT_EQ(test::RunCommand("cat " + Quote(source) + " | TMPDIR=" + Quote(spool) + " " + Cli() + " convert -q - -o " +
                             Quote(dir + "/t.wav")),
            0);
  EXPECT_TRUE(test::FolderEntries(spool).empty());
}

// The source is named "standard input" in what is shown and told.
TEST(StandardInput, InfoAndFailuresNameStandardInput) {
  const std::string source = test::WriteFixture("b.ra", SmallRa());
  std::string out;
  ASSERT_EQ(test::RunCommand("cat " + Quote(source) + " | " + Cli() + " info -", &out), 0);
  EXPECT_EQ(out.rfind("Name: standard input\n", 0), 0u) << out;
  EXPECT_NE(out.find("Title: Piped\n"), std::string::npos) << out;
  struct Case {
    const char* command;
    int status;
    const char* said;
  } cases[] = {
      {"echo junk | %s info -", 1, "tonvert-cli: standard input: Not RealAudioFile\n"},
      {"echo junk | %s convert - -o j.wav", 1, "tonvert-cli: standard input: Not RealAudioFile\n"},
      {"echo junk | TMPDIR=/nonexistent %s convert - -o j.wav", 1,
       "tonvert-cli: standard input cannot be kept in /nonexistent to be read (0 bytes copied): No such file or "
       "directory\n"},
  };
  const std::string dir = test::ScratchDir();
  for (const Case& c : cases) {
    std::string command = c.command;
    command.replace(command.find("%s"), 2, Cli());
    std::string said;
    EXPECT_EQ(test::RunCommand("cd " + Quote(dir) + " && " + command + " 2>&1 >/dev/null", &said), c.status) << command;
    EXPECT_EQ(said, c.said) << command;
  }
  EXPECT_TRUE(test::FolderEntries(dir).empty());
  // On a terminal (script(1) gives the command one) nothing is waited for.
  if (test::RunCommand("command -v script >/dev/null") == 0) {
    std::string said;
    EXPECT_EQ(test::RunCommand("script -qec " + Quote(Cli() + " info -") + " /dev/null </dev/null", &said), 1);
    EXPECT_NE(said.find("tonvert-cli: standard input is a terminal: give the file through a pipe or '<', or by its "
                        "name"),
              std::string::npos)
        << said;
  }
  // Standard input has no name for the output to take.
  const test::CliRun unnamed = test::RunCli("convert - </dev/null");
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_EQ(unnamed.err.substr(0, unnamed.err.find('\n')),
            "tonvert-cli convert: the source is standard input: give -o the output file's name (or '-')");
}

}  // namespace
}  // namespace tonvert
