#include "cli/program.h"

#include <cstdio>

namespace tonvert::cli {
namespace {

const Command* FindCommand(const Program& program, const std::string& name) {
  for (const Command& command : program.commands) {
    if (name == command.text->name) return &command;
  }
  return nullptr;
}

// The subcommand the parser has taken, also after it failed inside it.
const Command* ChosenCommand(const Program& program) {
  for (const CLI::App* taken : program.parser.get_subcommands()) {
    if (const Command* command = FindCommand(program, taken->get_name())) return command;
  }
  return nullptr;
}

int ProgramUsageError(const Program& program, const std::string& message) {
  std::fprintf(stderr, "tonvert-cli: %s\n%sRun 'tonvert-cli --help' for the commands and their options.\n",
               message.c_str(), ProgramUsage(program).c_str());
  return 2;
}

}  // namespace

const CLI::Validator& NotEmpty() {
  // An empty description keeps the value's name plain in the help.
  static const CLI::Validator check([](std::string& value) { return value.empty() ? "needs a value" : ""; }, "");
  return check;
}

CLI::App& AddCommand(Program& program, const CommandText& text, CommandAction run) {
  CLI::App* parser = program.parser.add_subcommand(text.name, text.summary);
  program.commands.push_back(Command{&text, parser, std::move(run)});
  return *parser;
}

int UsageError(const Command& command, const std::string& message) {
  const char* name = command.text->name;
  std::fprintf(stderr, "tonvert-cli %s: %s\n%s\nRun 'tonvert-cli help %s' for its options.\n", name, message.c_str(),
               CommandUsage(*command.text).c_str(), name);
  return 2;
}

int RunProgram(Program& program, int argc, char** argv) {
  CLI::App& parser = program.parser;
  if (argc < 2) return ProgramUsageError(program, "no command given");
  const char* first = argv[1];
  if (first[0] != '-' && FindCommand(program, first) == nullptr) {
    return ProgramUsageError(program, std::string("unknown command '") + first + "'");
  }
  // Before the command only the program's own options may come.
  if (first[0] == '-' && parser.get_option_no_throw(first) == nullptr) {
    return ProgramUsageError(program, std::string("unknown option '") + first + "'");
  }
  try {
    parser.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const Command* chosen = ChosenCommand(program);
    std::fputs((chosen != nullptr ? CommandHelp(*chosen) : ProgramHelp(program)).c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return 0;
  } catch (const CLI::ParseError& error) {
    const Command* chosen = ChosenCommand(program);
    if (chosen == nullptr) return ProgramUsageError(program, error.what());
    return UsageError(*chosen, error.what());
  }
  const Command* chosen = ChosenCommand(program);
  if (chosen == nullptr) return ProgramUsageError(program, "no command given");
  return chosen->run(*chosen);
}

}  // namespace tonvert::cli
