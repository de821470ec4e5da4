// The help texts, laid out for a terminal of 80 columns and for help2man,
// which makes the manual page from the program's --help: "Usage:" lines become
// the synopsis, "Options:" and "Examples:" sections, a line ending in ':'
// followed by an indented line a subsection, "  -x, --name=VALUE  text" an
// option.
#include <algorithm>
#include <sstream>

#include "cli/program.h"

namespace tonvert::cli {
namespace {

constexpr size_t kWidth = 79;
constexpr size_t kDescriptionColumn = 24;

const char kProgramSummary[] = "Turns RealAudio .ra and RealMedia .rm files into WAV or FLAC files or plays them.";

const char kExitStatus[] =
    "Exit status:\n"
    "  0   success; a damaged source converted as far as it could be is one too\n"
    "      (a warning on standard error says what was lost)\n"
    "  1   the file, the device or the job failed, or the job was stopped; the\n"
    "      reason is on standard error\n"
    "  2   usage error\n";

// Wraps each paragraph of `text` (paragraphs separated by "\n\n") at kWidth,
// every line indented by `indent` but the first, which begins with `lead`
// (padded to `indent`); paragraphs are separated by an empty line.
std::string Wrap(const std::string& text, size_t indent, std::string lead) {
  std::string out;
  size_t start = 0;
  lead.resize(std::max(lead.size(), indent), ' ');
  std::string line = lead;
  while (start <= text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    std::istringstream words(text.substr(start, end - start));
    bool lineEmpty = true;
    for (std::string word; words >> word;) {
      if (!lineEmpty && line.size() + 1 + word.size() > kWidth) {
        out += line + "\n";
        line.assign(indent, ' ');
        lineEmpty = true;
      }
      if (!lineEmpty) line += ' ';
      line += word;
      lineEmpty = false;
    }
    out += line + "\n";
    start = end + 2;
    if (start <= text.size()) out += "\n";
    line.assign(indent, ' ');
  }
  return out;
}

// "  LABEL   text", the text in its column, or below a label too long for it.
std::string Entry(const std::string& label, const std::string& text) {
  if (label.size() + 2 > kDescriptionColumn) return label + "\n" + Wrap(text, kDescriptionColumn, "");
  return Wrap(text, kDescriptionColumn, label);
}

std::string OptionLabel(const CLI::Option& option) {
  std::string label = "  ";
  const std::vector<std::string>& shortNames = option.get_snames();
  const std::vector<std::string>& longNames = option.get_lnames();
  label += shortNames.empty() ? "    " : "-" + shortNames.front() + (longNames.empty() ? "" : ", ");
  if (!longNames.empty()) label += "--" + longNames.front();
  if (!option.get_type_name().empty()) label += "=" + option.get_type_name();  // none for a flag
  return label;
}

// The options of `parser`; with `withHelp` false, not its --help. Options of
// no group are for the program's own use (a batch's children) and not shown.
std::string OptionLines(const CLI::App& parser, bool withHelp = true) {
  std::string out;
  for (const CLI::Option* option : parser.get_options()) {
    if (!option->nonpositional() || option->get_group().empty() || (!withHelp && option == parser.get_help_ptr()))
      continue;
    out += Entry(OptionLabel(*option), option->get_description());
  }
  return out;
}

std::string ExampleLines(const CommandText& text) {
  std::string out;
  std::istringstream lines(text.examples);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) out += "  $ " + line + "\n";
  }
  return out;
}

}  // namespace

std::string CommandUsage(const CommandText& text) {
  std::string usage = std::string("Usage: tonvert-cli ") + text.name;
  if (text.arguments[0] != '\0') usage += std::string(" ") + text.arguments;
  return usage;
}

std::string CommandHelp(const Command& command) {
  const CommandText& text = *command.text;
  return CommandUsage(text) + "\n" + text.summary + "\n\n" + Wrap(text.description, 0, "") + "\nOptions:\n" +
         OptionLines(*command.parser) + "\n" + kExitStatus + "\nExamples:\n" + ExampleLines(text);
}

std::string ProgramUsage(const Program& program) {
  std::string usage;
  for (const Command& command : program.commands) {
    usage += (usage.empty() ? "Usage: " : "  or:  ") + CommandUsage(*command.text).substr(7) + "\n";  // after "Usage: "
  }
  return usage + "  or:  tonvert-cli --version\n";
}

std::string ProgramHelp(const Program& program) {
  std::string list = "Commands:\n";
  std::string examples;
  for (const Command& command : program.commands) {
    const CommandText& text = *command.text;
    list += Entry(std::string("  ") + text.name + " " + text.arguments, text.summary);
    // One example a command; the command's help has them all.
    const std::string lines = ExampleLines(text);
    examples += lines.substr(0, lines.find('\n') + 1);
  }
  // A page of the commands: each command's options are told once, in its own help.
  return ProgramUsage(program) + kProgramSummary + "\n\n" + list + "\n" +
         Wrap("Each command's options and examples: 'tonvert-cli help COMMAND' or 'tonvert-cli COMMAND --help'.", 0,
              "") +
         "\n" + kExitStatus + "\nOptions:\n" + OptionLines(program.parser) + "\nExamples:\n" + examples;
}

}  // namespace tonvert::cli
