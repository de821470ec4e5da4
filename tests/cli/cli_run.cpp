/*
 * Builds one shell command, with paths quoted but the arguments left for the shell to split, and
 * gathers its status and both output streams.
 */
#include "tests/cli/cli_run.h"

#include "tests/support/test_paths.h"

namespace tonvert::test {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A single quote closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CliRun RunCli(const std::string& arguments, const std::string& folder) {
  const std::string errFile = ScratchDir() + "/stderr";
  // Because of &&, a failed cd keeps the program from running in the wrong folder.
  const std::string cd = folder.empty() ? "" : "cd " + Quote(folder) + " && ";
  CliRun run;
  run.status = RunCommand(
      cd + Quote(BinDir() + "tonvert-cli") + " " + arguments + " 2>" + Quote(errFile) + " </dev/null", &run.out);
  run.err = ReadWholeFile(errFile);
  return run;
}

}  // namespace tonvert::test
