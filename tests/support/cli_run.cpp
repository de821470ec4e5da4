/*
 * Runs the command through a shell line; standard output comes back from RunCommand directly,
 * standard error by way of a scratch file.
 */
#include "tests/support/cli_run.h"

#include "tests/support/test_paths.h"

namespace tonvert::test {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string QuotedCli() { return Quote(BinDir() + "tonvert-cli"); }

CliRun RunCli(const std::string& command, const std::string& arguments) {
  // The redirection truncates this file on each run.
  const std::string errFile = ScratchDir() + "/stderr";
  CliRun run;
  run.status = RunCommand(QuotedCli() + " " + command + " " + arguments + " 2>" + Quote(errFile) + " </dev/null",
                          &run.out);
  run.err = ReadWholeFile(errFile);
  return run;
}

}  // namespace tonvert::test
