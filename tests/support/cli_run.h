#pragma once
// Runs tonvert-cli as a program, as the command-line tests do.

#include <string>

namespace tonvert::test {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// The text in single quotes, for a shell command line.
std::string Quote(const std::string& text);

// The built tonvert-cli, quoted.
std::string QuotedCli();

// tonvert-cli COMMAND ARGUMENTS (ARGUMENTS as shell words), standard input
// from /dev/null; its exit status, standard output and standard error.
CliRun RunCli(const std::string& command, const std::string& arguments);

}  // namespace tonvert::test
