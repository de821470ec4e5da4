// tonvert-cli: the command-line front end of the engine.
#include <string>

#include "cli/commands.h"
#include "core/program_version.h"

namespace tonvert::cli {
namespace {

// The commands in the order the help lists them; a new command is one more
// function here.
constexpr void (*kCommands[])(Program&) = {
    AddInfoCommand,    AddConvertCommand, AddPlayCommand, AddBatchCommand,
    AddDevicesCommand, AddCodecsCommand,  AddHelpCommand,
};

}  // namespace

int RunCommandLine(int argc, char** argv) {
  Program program;
  // Set before the commands are added, which take their help flag from here.
  program.parser.set_help_flag("-h,--help", "Show this text and exit.");
  program.parser.set_version_flag("--version", std::string("tonvert-cli ") + ProgramVersion(),
                                  "Show the version and exit.");
  program.parser.require_subcommand(1);
  // As in most tools, an option given twice takes its last value.
  program.parser.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  for (auto addCommand : kCommands) addCommand(program);
  return RunProgram(program, argc, argv);
}

}  // namespace tonvert::cli

int main(int argc, char** argv) { return tonvert::cli::RunCommandLine(argc, argv); }
