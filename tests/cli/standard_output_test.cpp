// tonvert-cli convert -o -: the WAV on standard output, every message on
// standard error.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::CliRun;
using test::Quote;

std::string SmallRa() {
  test::RaHeader header;
  header.codecName = "test";
  return test::RaFile(header, test::RandomBytes(400, 9));
}

std::string Cli() { return Quote(test::BinDir() + "tonvert-cli"); }

// Standard output sent to a file: that file is written as -o FILE writes it,
// with no --force needed for the file the shell made; nothing else goes there.
TEST(StandardOutput, AFileGetsTheWavAsMinusOWritesIt) {
  const std::string source = test::WriteFixture("a.ra", SmallRa());
  const std::string dir = test::ScratchDir();
  ASSERT_EQ(test::RunCli("convert -q -o " + Quote(dir + "/direct.wav") + " " + Quote(source)).status, 0);
  std::string out;
  const int status = test::RunCommand(Cli() + " convert -o - " + Quote(source) + " >" + Quote(dir + "/piped.wav") +
                                          " 2>" + Quote(dir + "/err"),
                                      &out);
  EXPECT_EQ(status, 0) << test::ReadWholeFile(dir + "/err");
  EXPECT_EQ(test::ReadWholeFile(dir + "/piped.wav"), test::ReadWholeFile(dir + "/direct.wav"));
  EXPECT_EQ(test::ReadWholeFile(dir + "/err").find("Wrote"), std::string::npos);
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
