// tonvert-cli --help, help COMMAND, --version and the usage errors of the
// program itself; the manual page that help2man makes from the help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::CliRun;
using test::Quote;
using test::RunCli;

const char* const kCommands[] = {"info", "convert", "play", "batch", "devices", "codecs", "help"};

// The lines of a command's "Options:" block but its --help.
std::vector<std::string> OptionLinesOf(const std::string& help) {
  std::vector<std::string> lines;
  std::istringstream in(help.substr(help.find("\nOptions:\n") + 10));
  for (std::string line; std::getline(in, line) && !line.empty();) {
    if (line.find("--help") == std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(ProgramHelp, HelpAndHelpCommandShowTheSameText) {
  const CliRun help = RunCli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(RunCli("-h").out, help.out);
  EXPECT_EQ(RunCli("help").out, help.out);
  for (const char* command : kCommands) {
    const CliRun own = RunCli(std::string(command) + " --help");
    EXPECT_EQ(own.status, 0) << command;
    EXPECT_EQ(RunCli(std::string("help ") + command).out, own.out) << command;
    EXPECT_EQ(own.out.rfind(std::string("Usage: tonvert-cli ") + command, 0), 0u) << own.out;
  }
}

// The text with every run of white space made one space.
std::string Flowed(const std::string& text) {
  std::istringstream in(text);
  std::string flowed;
  for (std::string word; in >> word;) flowed += word + " ";
  return flowed;
}

// The program's help is a page of the commands: each with its usage, its
// summary and one example, and the way to its own help, where its options
// are told. Each help is short enough to be read.
TEST(ProgramHelp, IsAPageOfTheCommandsAndEachCommandsHelpHasItsOptions) {
  const std::string help = RunCli("--help").out;
  EXPECT_LE(std::count(help.begin(), help.end(), '\n'), 60) << help;
  EXPECT_NE(help.find("'tonvert-cli help COMMAND'"), std::string::npos);
  for (const char* command : kCommands) {
    const std::string own = RunCli(std::string("help ") + command).out;
    EXPECT_LE(std::count(own.begin(), own.end(), '\n'), 120) << command;
    const std::string usage = own.substr(7, own.find('\n') - 7);  // after "Usage: "
    EXPECT_NE(help.find(usage + "\n"), std::string::npos) << usage;
    EXPECT_NE(help.find("  $ tonvert-cli " + std::string(command)), std::string::npos) << command;
    // The options of a command are told in its own help only.
    for (const std::string& line : OptionLinesOf(own)) EXPECT_EQ(help.find(line), std::string::npos) << line;
  }
  for (const char* part : {"--version", "\nExit status:\n", "\nExamples:\n", "\nOptions:\n", "\nCommands:\n"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

// An example is a whole command line: a pipe's other programs stand where
// they are typed, and "tonvert-cli" before each of its own commands.
TEST(ProgramHelp, ExamplesCanBeTypedAsShown) {
  const std::string batch = RunCli("help batch").out;
  EXPECT_NE(batch.find("  $ find arc -name '*.rm' -print0 | tonvert-cli batch -0 --files-from - "), std::string::npos)
      << batch;
  for (const char* command : kCommands) {
    std::istringstream lines(RunCli(std::string("help ") + command).out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  $ ", 0) != 0) continue;
      EXPECT_NE(line.find("tonvert-cli " + std::string(command)), std::string::npos) << line;
      EXPECT_EQ(line.find("tonvert-cli tonvert-cli"), std::string::npos) << line;
      EXPECT_EQ(line.find("| " + std::string(command) + " "), std::string::npos) << line;
    }
  }
  // The nominal gains of the equalizer positions, from the curve, and what a
  // band does to a tone at its frequency, as measured: in the help of the
  // commands that take --eq.
  const std::string convert = Flowed(RunCli("help convert").out);
  EXPECT_NE(convert.find("the slider's nominal gain at 0 is -34.7, at 25 -17.4, at 75 +8.7 and at 100 +17.4 dB."),
            std::string::npos);
  EXPECT_NE(convert.find("at 0/25/75/100: 60 -5.7/-4.8/+3.1/+8.2, 100 -1.2/-1.1/+0.8/+2.8, "), std::string::npos);
  EXPECT_NE(convert.find("8k -5.9/-4.9/+3.1/+8.3, 16k -34.2/-17.3/+5.4/+12.4 dB"), std::string::npos);
}

TEST(ProgramHelp, Version) {
  const CliRun run = RunCli("--version");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("tonvert-cli ", 0), 0u);
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
}

TEST(ProgramHelp, UsageErrorsOfTheProgramExitWith2) {
  struct Case {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"", "tonvert-cli: no command given\n"},
      {"frobnicate", "tonvert-cli: unknown command 'frobnicate'\n"},
      {"--bogus", "tonvert-cli: unknown option --bogus\n"},
      {"--bogus convert", "tonvert-cli: unknown option --bogus\n"},
      {"help frobnicate", "tonvert-cli help: unknown command 'frobnicate'\n"},
      {"devices extra", "tonvert-cli devices: The following argument was not expected: extra\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.compare(std::strlen(c.says), 19, "Usage: tonvert-cli "), 0) << c.arguments << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.arguments;
  }
}

// A mistyped option is named as typed, with the known one it most likely
// meant; it is never taken for a file. The first line of each command's
// answer, for the usage errors a user meets in each command.
TEST(ProgramHelp, UsageErrorsOfEachCommandSayWhatWasWrong) {
  struct Case {
    const char* arguments;
    const char* firstLine;
  } cases[] = {
      {"convert --mdoe cd x.rm", "tonvert-cli convert: unknown option --mdoe; did you mean --mode?"},
      {"convert --mdoe=cd x.rm", "tonvert-cli convert: unknown option --mdoe; did you mean --mode?"},
      {"convert x.rm --formt flac", "tonvert-cli convert: unknown option --formt; did you mean --format?"},
      {"convert -fqz x.rm", "tonvert-cli convert: unknown option -z"},
      {"convert --bogus x.rm", "tonvert-cli convert: unknown option --bogus"},
      {"batch --dset out x.rm", "tonvert-cli batch: unknown option --dset; did you mean --dest?"},
      {"info --mode cd x.rm", "tonvert-cli info: unknown option --mode"},
      {"play --devcie default x.rm", "tonvert-cli play: unknown option --devcie; did you mean --device?"},
      {"--verison", "tonvert-cli: unknown option --verison; did you mean --version?"},
      // A value that looks like an option is still the value.
      {"convert --mode --mdoe x.rm", "tonvert-cli convert: --mode: unknown mode '--mdoe' (original, stereo or cd)"},
      // The other usage errors of each command, in its words.
      {"convert a.rm b.rm",
       "tonvert-cli convert: one FILE at a time: b.rm was not expected; to convert several "
       "files use 'tonvert-cli batch'"},
      {"convert -o a.mp3 a.rm",
       "tonvert-cli convert: a.mp3: a .mp3 name, but only WAV and FLAC files are written; "
       "name it a.wav or a.flac"},
      {"convert - </dev/null",
       "tonvert-cli convert: the source is standard input: give -o the output file's name "
       "(or '-')"},
      {"info --json", "tonvert-cli info: FILE is required"},
      {"play a.rm b.rm", "tonvert-cli play: one FILE at a time: b.rm was not expected"},
      {"play --eq 1k=60 a.rm",
       "tonvert-cli play: --eq shapes only --mode cd: the other modes keep the source's "
       "samples as they are"},
      {"batch --null x",
       "tonvert-cli batch: --null tells how the --files-from list is separated; give --files-from "
       "too"},
      {"batch --force --skip-existing x",
       "tonvert-cli batch: --force replaces existing WAV files and --skip-existing keeps them: give one"},
      {"batch --jobs 0 x", "tonvert-cli batch: --jobs must be a whole number of 1 or more"},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCli(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine) << c.arguments;
    EXPECT_TRUE(run.out.empty()) << c.arguments;
  }
}

// The manual page is made from the program's help and each command's;
// man renders it without a warning, with every usage in its synopsis and
// each command's options.
TEST(ProgramHelp, Help2manMakesAManualPageOfIt) {
  if (test::RunCommand("command -v help2man >/dev/null && command -v man >/dev/null") != 0) {
    GTEST_SKIP() << "help2man or man is not installed";
  }
  const std::string page = test::ScratchDir() + "/tonvert-cli.1";
  ASSERT_EQ(test::RunCommand("bash " + Quote(test::SourceDir() + "/tools/make-cli-manpage.sh") + " " +
                             Quote(test::BinDir() + "tonvert-cli") + " 0 " +
                             Quote(test::SourceDir() + "/packaging/tonvert-cli.h2m") + " " + Quote(page)),
            0);
  std::string rendered;
  const std::string warnings = test::ScratchDir() + "/warnings";
  ASSERT_EQ(test::RunCommand("MANWIDTH=80 man --warnings -l " + Quote(page) + " 2>" + Quote(warnings), &rendered), 0);
  EXPECT_EQ(test::ReadWholeFile(warnings), "");
  const std::string synopsis =
      rendered.substr(rendered.find("SYNOPSIS"), rendered.find("DESCRIPTION") - rendered.find("SYNOPSIS"));
  for (const char* usage : {"tonvert-cli info FILE", "tonvert-cli convert [OPTIONS] FILE",
                            "tonvert-cli play [OPTIONS] FILE", "tonvert-cli devices", "tonvert-cli --version"}) {
    EXPECT_NE(synopsis.find(usage), std::string::npos) << usage << " in " << synopsis;
  }
  EXPECT_NE(rendered.find("tonvert-cli - turn RealAudio and RealMedia files into WAV or FLAC files"),
            std::string::npos);
  // Every command's options in the page's OPTIONS section, each under its command.
  const size_t options = rendered.find("\nOPTIONS\n");
  const std::string optionSection = rendered.substr(options, rendered.find("\nTONVERT-CLI CONVERT\n") - options);
  for (const char* part : {"Options of convert:", "Options of play:", "Options of batch:", "-f, --force", "--eq=BANDS",
                           "--device=PCM", "--dest=FOLDER", "--format=FORMAT", "--version"}) {
    EXPECT_NE(optionSection.find(part), std::string::npos) << part;
  }
  // Each example on a line of its own, as typed.
  const std::string examples = rendered.substr(rendered.find("\nEXAMPLES\n"));
  for (const char* line : {"\n              $ cat song.rm | tonvert-cli convert -o song.flac -\n",
                           "\n              $ tonvert-cli play --mode cd --device plughw:1 song.rm\n",
                           "\n              $ tonvert-cli batch --quiet --force old-tapes/\n"}) {
    EXPECT_NE(examples.find(line), std::string::npos) << line << examples;
  }
}

}  // namespace
}  // namespace tonvert
