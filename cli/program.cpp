#include "cli/program.h"

#include <cstdio>

#include "cli/message_lines.h"
#include "cli/nearest_name.h"
#include "platform/file.h"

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

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A word that a user most likely meant as a file: a RealAudio name, or a path
// that exists.
bool LooksLikeFile(const std::string& word) {
  std::string lower;
  for (char c : word) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return EndsWith(lower, ".ra") || EndsWith(lower, ".rm") ||
         platform::KindOfPath(word.c_str()) != platform::PathKind::None;
}

// A word as a shell takes it back.
std::string ShellWord(const std::string& word) {
  if (!word.empty() &&
      word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./=:,+-") ==
          std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The first word after the command that begins with '-', is no option of the
// command and names a file; argc when there is none.
int FileTakenAsOption(const Command& command, int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') continue;
    const std::string name = word.substr(0, word.find('='));
    if (command.parser->get_option_no_throw(name) == nullptr && LooksLikeFile(word)) return i;
  }
  return argc;
}

// The long names of a parser's options shown in its help: those a user may
// have meant.
std::vector<std::string> ShownLongNames(const CLI::App& parser) {
  std::vector<std::string> names;
  for (const CLI::Option* option : parser.get_options()) {
    if (option->get_group().empty()) continue;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// "unknown option --mdoe; did you mean --mode?"
std::string UnknownOptionLine(const CLI::App& parser, const std::string& name) {
  std::string line = "unknown option " + Printable(name);
  if (name.compare(0, 2, "--") != 0) return line;
  const std::string nearest = NearestName(name, ShownLongNames(parser));
  return nearest.empty() ? line : line + "; did you mean " + nearest + "?";
}

// The first word after the command that is written as an option the command
// does not have (a value of the option before it aside); empty when there is none.
std::string UnknownOptionName(const Command& command, int argc, char** argv) {
  bool valueNext = false;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (valueNext) {
      valueNext = false;
      continue;
    }
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') continue;
    if (word[1] == '-') {
      const std::string name = word.substr(0, word.find('='));
      const CLI::Option* option = command.parser->get_option_no_throw(name);
      if (option == nullptr) return name;
      // "--mode cd": the next word is the value, whatever it looks like.
      valueNext = option->get_items_expected_min() != 0 && name.size() == word.size();
      continue;
    }
    // "-fqmcd": flags, then perhaps one that takes the rest (or the next word) as its value.
    for (size_t letter = 1; letter < word.size(); ++letter) {
      const std::string name = {'-', word[letter]};
      const CLI::Option* option = command.parser->get_option_no_throw(name);
      if (option == nullptr) return name;
      if (option->get_items_expected_min() != 0) {
        valueNext = letter + 1 == word.size();
        break;
      }
    }
  }
  return "";
}

// The parser's message, or ours where its words would not help a person.
std::string InOurWords(const Command& command, const CLI::ParseError& error, int argc, char** argv) {
  const int dashed = FileTakenAsOption(command, argc, argv);
  if (dashed < argc) {
    // The same line with the file after "--", where no option is looked for.
    std::string line = "tonvert-cli";
    for (int i = 1; i < argc; ++i) {
      if (i != dashed) line += " " + ShellWord(argv[i]);
    }
    return "'" + Printable(argv[dashed]) + "' was taken as an option; a file whose name begins with '-' goes after " +
           "'--': " + Printable(line) + " -- " + Printable(ShellWord(argv[dashed]));
  }
  const std::string unknown = UnknownOptionName(command, argc, argv);
  if (!unknown.empty()) return UnknownOptionLine(*command.parser, unknown);
  const std::string message = error.what();
  // "--jobs: 1 required N missing"
  const size_t required = message.find(": 1 required ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && required != std::string::npos &&
      EndsWith(message, " missing")) {
    const size_t typeStart = required + 13;
    return message.substr(0, required) + " needs a value (" +
           message.substr(typeStart, message.size() - 8 - typeStart) + ")";
  }
  // "The following argument was not expected: b.rm"
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    const std::string extras = message.substr(message.find(": ") + 2);
    const std::string arguments = command.text->arguments;
    const bool oneFile = arguments.size() >= 4 && arguments.compare(arguments.size() - 4, 4, "FILE") == 0;
    if (oneFile) {
      const bool converts = std::string(command.text->name) == "convert";
      return "one FILE at a time: " + Printable(extras) + " was not expected" +
             (converts ? "; to convert several files use 'tonvert-cli batch'" : "");
    }
  }
  return Printable(message);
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
    return ProgramUsageError(program, UnknownOptionLine(parser, first));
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
    return UsageError(*chosen, InOurWords(*chosen, error, argc, argv));
  }
  const Command* chosen = ChosenCommand(program);
  if (chosen == nullptr) return ProgramUsageError(program, "no command given");
  return chosen->run(*chosen);
}

}  // namespace tonvert::cli
