#pragma once
// The command line of tonvert-cli: a parser with one subcommand a command,
// the texts each command is described by, and how usage errors are told.
//
// A command is added by one function (AddInfoCommand, ...; cli/commands.h)
// that gives its text, its options and what it runs. The texts are the one
// source of `--help`, `help COMMAND` and the program's own `--help`, a page
// of the commands (the manual page is made from it and each command's help).

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tonvert::cli {

struct CommandText {
  const char* name;
  const char* arguments;    // what follows the name in the usage line: "[OPTIONS] FILE", or ""
  const char* summary;      // one line, for the list of commands
  const char* description;  // paragraphs separated by blank lines, wrapped when shown
  const char* examples;     // whole command lines, as typed in a shell, one a line
};

// What a command does once its line has been read; returns the exit status
// (0 success, 1 a failed file or job, 2 a usage error).
struct Command;
using CommandAction = std::function<int(const Command& command)>;

struct Command {
  const CommandText* text;
  CLI::App* parser;
  CommandAction run;
};

struct Program {
  CLI::App parser{"", "tonvert-cli"};
  std::vector<Command> commands;
};

// Adds the subcommand described by `text`; `run` is called when it is the
// command given. The caller adds its options to the returned parser.
CLI::App& AddCommand(Program& program, const CommandText& text, CommandAction run);

// Prints "tonvert-cli COMMAND: MESSAGE" and the command's usage to standard
// error; returns the exit status 2.
int UsageError(const Command& command, const std::string& message);

// Reads the command line and runs the command; returns the exit status.
int RunProgram(Program& program, int argc, char** argv);

// "Usage: tonvert-cli NAME [OPTIONS] ARGUMENTS".
std::string CommandUsage(const CommandText& text);

// The usage lines of every command.
std::string ProgramUsage(const Program& program);

// The help of one command, and the program's (its commands, one example each).
std::string CommandHelp(const Command& command);
std::string ProgramHelp(const Program& program);

// A check for options whose value may not be empty.
const CLI::Validator& NotEmpty();

}  // namespace tonvert::cli
