// The progress bar: its line, and that it shows on a terminal only.
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

TEST(ProgressBar, LineShowsNameBarElapsedLeftAndSpeed) {
  struct Case {
    int position;
    double elapsed;
    double audioSeconds;
    const char* line;
  } cases[] = {
      {0, 0, 300, "a.rm [....................]   0%  0:00 elapsed  --:-- left  --x  "},
      {50, 10.5, 9940, "a.rm [##########..........]  50%  0:10 elapsed  0:10 left  473x  "},
      {25, 3700, 3600, "a.rm [#####...............]  25%  1:01:40 elapsed  3:05:00 left  0.2x  "},
      {100, 61, 300, "a.rm [####################] 100%  1:01 elapsed  0:00 left  4.9x  "},
      {130, 5, 0, "a.rm [####################] 100%  0:05 elapsed  0:00 left  --x  "},
      // Too soon for a pace.
      {100, 0.05, 300, "a.rm [####################] 100%  0:00 elapsed  0:00 left  --x  "},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::ProgressLine("a.rm", c.position, c.elapsed, c.audioSeconds), c.line);
  // The longest name and a job of less than an hour stay under 80 columns.
  EXPECT_LT(cli::ProgressLine(cli::StartProgressBar(std::string(40, 'n')).name, 99, 3599, 1e6).size(), 80u);
}

TEST(ProgressBar, LongNamesAreShortened) {
  EXPECT_EQ(cli::StartProgressBar("/music/a-very-long-name-of-a-recording.rm").name, "a-very-long-n...");
  EXPECT_EQ(cli::StartProgressBar("/music/short.rm").name, "short.rm");
}

// Under a terminal (script(1) gives the command one), the bar is drawn;
// --quiet silences it; without a terminal nothing is drawn.
TEST(ProgressBar, DrawnOnATerminalOnlyAndNotWhenQuiet) {
  if (test::RunCommand("command -v script >/dev/null") != 0) GTEST_SKIP() << "script is not installed";
  test::RaHeader header;
  const std::string source = test::WriteFixture("bar.ra", test::RaFile(header, test::RandomBytes(40000, 2)));
  const std::string folder = test::ScratchDir();
  auto onTerminal = [&](const std::string& options, const std::string& name) {
    std::string out;
    const std::string command = test::Quote(test::BinDir() + "tonvert-cli") + " convert " + options + " -o " +
                                test::Quote(folder + "/" + name) + " " + test::Quote(source);
    EXPECT_EQ(test::RunCommand("script -qec " + test::Quote(command) + " /dev/null </dev/null", &out), 0);
    return out;
  };
  const std::string shown = onTerminal("", "a.wav");
  EXPECT_NE(shown.find("\rbar.ra [####################] 100%  0:0"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" elapsed  0:00 left  "), std::string::npos) << shown;
  EXPECT_NE(shown.find("x  "), std::string::npos) << shown;
  const std::string quiet = onTerminal("--quiet", "b.wav");
  EXPECT_EQ(quiet.find("elapsed"), std::string::npos) << quiet;
  EXPECT_EQ(quiet, "");
  const test::CliRun plain = test::RunCli("convert -o " + test::Quote(folder + "/c.wav") + " " + test::Quote(source));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
}

}  // namespace
}  // namespace tonvert
