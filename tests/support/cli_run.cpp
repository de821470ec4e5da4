#include "tests/support/cli_run.h"

#include "tests/support/test_paths.h"

namespace tonvert::test {

std::string ShellQuote(const std::string& text) { return "'" + text + "'"; }

CliRun RunCli(const std::string& arguments) {
  const std::string errFile = ScratchDir() + "/stderr";
  CliRun run;
  run.status = RunCommand(ShellQuote(BinDir() + "tonvert-cli") + " " + arguments + " 2>" + ShellQuote(errFile) +
                              " </dev/null",
                          &run.out);
  run.err = ReadWholeFile(errFile);
  return run;
}

}  // namespace tonvert::test
