#pragma once
// Runs tonvert-cli as a user runs it, from a shell, with no input.

#include <string>

namespace tonvert::test {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Single-quotes `text` for the shell.
std::string Quote(const std::string& text);

// `arguments` are shell words after "tonvert-cli"; the command runs in
// `folder` when one is given.
CliRun RunCli(const std::string& arguments, const std::string& folder = "");

}  // namespace tonvert::test
