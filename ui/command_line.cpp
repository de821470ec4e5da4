/*
 * Turns the program's arguments into a StartupRequest: a file to load, or an exit with a status.
 * The arguments are read left to right, and the first --help, --version or error returns at once,
 * leaving the rest unread.
 */
#include "ui/command_line.h"

#include "core/program_version.h"

namespace {

const char kUsage[] =
    "Usage: tonvert [FILE]\n"
    "Shows the converter's window: it converts a RealAudio .ra or RealMedia .rm\n"
    "file into a WAV file, or plays it. FILE, when given, is loaded at once.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The command-line converter is tonvert-cli ('tonvert-cli --help').\n";

StartupRequest Exit(int status) { return {.exit = true, .exitStatus = status, .file = {}}; }

StartupRequest UsageError(std::FILE* err, const std::string& line) {
  std::fprintf(err, "tonvert: %s\nTry 'tonvert --help' for more information.\n", line.c_str());
  return Exit(2);
}

}  // namespace

StartupRequest ReadCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  StartupRequest request;
  bool optionsEnded = false;
  bool fileSeen = false;
  // Starts at 1, since args[0] is the program's name.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as a file name. So does everything after "--": with "-- -a.ra" the file is
    // "-a.ra".
    const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (option && arg == "--") {
      optionsEnded = true;
    } else if (option && arg == "--help") {
      std::fputs(kUsage, out);
      return Exit(0);
    } else if (option && arg == "--version") {
      std::fprintf(out, "tonvert %s\n", tonvert::ProgramVersion());
      return Exit(0);
    } else if (option) {
      return UsageError(err, "unrecognized option '" + arg + "'");
    } else if (fileSeen) {
      return UsageError(err, "extra operand '" + arg + "'");
    } else {
      request.file = arg;
      // A flag of its own, because an empty argument also takes the one file's place.
      fileSeen = true;
    }
  }
  return request;
}
