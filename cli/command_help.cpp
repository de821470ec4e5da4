// tonvert-cli help [COMMAND]: the program's help, or one command's.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"

namespace tonvert::cli {
namespace {

const CommandText kHelpText = {
    "help",
    "[COMMAND]",
    "Show the help of COMMAND, or of the program.",
    "Shows the help of COMMAND, as 'tonvert-cli COMMAND --help' does; without COMMAND, this text.",
    "tonvert-cli help convert\n",
};

int ShowHelp(const Program& program, const Command& self, const std::string& name) {
  if (name.empty()) {
    std::fputs(ProgramHelp(program).c_str(), stdout);
    return 0;
  }
  // The whole name must match, case included: "conv" does not find convert. The list is searched
  // when the command runs, so commands added after this one are found too.
  for (const Command& command : program.commands) {
    if (name == command.text->name) {
      std::fputs(CommandHelp(command).c_str(), stdout);
      return 0;
    }
  }
  return UsageError(self, "unknown command '" + name + "'");
}

}  // namespace

void AddHelpCommand(Program& program) {
  // Parsing fills this string after this function has returned; the handler's copy of the pointer
  // keeps it alive. The program is captured by reference, so it must outlive the handler.
  auto name = std::make_shared<std::string>();
  CLI::App& command =
      AddCommand(program, kHelpText, [&program, name](const Command& self) { return ShowHelp(program, self, *name); });
  command.add_option("COMMAND", *name, "The command to show the help of.");
}

}  // namespace tonvert::cli
