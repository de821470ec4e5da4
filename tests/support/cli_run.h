#pragma once
// Runs tonvert-cli as a user runs it, with its standard output and standard
// error kept apart.

#include <string>

namespace tonvert::test {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// `arguments` are passed through the shell as they stand; stdin is empty.
CliRun RunCli(const std::string& arguments);

// A path or argument quoted for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace tonvert::test
