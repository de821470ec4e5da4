// tonvert-cli batch: the command line of a batch, read into BatchOptions.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/batch_run.h"
#include "cli/commands.h"
#include "cli/job_runner.h"

namespace tonvert::cli {
namespace {

const std::string kBatchHelp = std::string(
    "NAME\n"
    "    tonvert-cli batch - convert many RealAudio files to WAV files at once\n"
    "\n"
    "SYNOPSIS\n"
    "    tonvert-cli batch [--mode original|stereo|cd] [--eq \"TWELVE NUMBERS\"] [--dest DIR]\n"
    "                      [--jobs N] [--force] FOLDER|FILE...\n"
    "\n"
    "DESCRIPTION\n"
    "    Converts every .ra and .rm file of each FOLDER (the extension in any case,\n"
    "    in name order; subfolders are not searched) and each FILE given, as\n"
    "    'tonvert-cli convert' does, several at once.\n"
    "\n"
    "    Each WAV file is named after its source with the last extension replaced\n"
    "    by .wav (song.take1.rm becomes song.take1.wav) and goes into DIR, or beside\n"
    "    its source without --dest. When two sources of the batch map to one WAV\n"
    "    name, the later one is written as 'NAME (2).wav' (or the next free number).\n"
    "    An existing WAV file is not replaced without --force: that file fails.\n"
    "\n"
    "    One line per file goes to standard output, in the order of the files, once\n"
    "    the file has ended: written, written from a damaged source with what was\n"
    "    lost, or failed with the reason; then a summary. On a terminal a progress\n"
    "    line for the whole batch is shown on standard error. Ctrl-C stops every\n"
    "    running conversion as a stop of 'convert' does and starts no other.\n"
    "\n"
    "OPTIONS\n")
    + kSharedOptionsHelp +
    std::string("    --dest DIR\n"
    "        Write the WAV files into DIR.\n"
    "    --jobs N\n"
    "        Run N conversions at once (default: one per processor).\n"
    "    --force\n"
    "        Replace WAV files that exist.\n"
    "    -h, --help\n"
    "        Show this text.\n"
    "\n"
    "EXIT STATUS\n"
    "    0   every file was written\n"
    "    1   a file failed, or the batch was stopped\n"
    "    2   usage error\n"
    "\n"
    "EXAMPLES\n"
    "    tonvert-cli batch ~/recordings\n"
    "    tonvert-cli batch --mode cd --dest ~/cd --jobs 4 ~/recordings extra.rm\n");

// A whole number of at least 1.
bool ParseJobs(const char* text, int& jobs) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno == ERANGE || value < 1 || value > INT_MAX) return false;
  jobs = static_cast<int>(value);
  return true;
}

}  // namespace

int RunBatchCommand(int argc, char** argv) {
  const char* command = "batch";
  BatchOptions options;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i];
    if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
      options.inputs.emplace_back(argument);
      continue;
    }
    if (std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      std::fputs(kBatchHelp.c_str(), stdout);
      return 0;
    } else if (std::strcmp(argument, "--force") == 0) {
      options.force = true;
    } else if (std::strcmp(argument, "--dest") == 0 || std::strcmp(argument, "--jobs") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError(command, std::string(argument) + " needs a value");
      const char* value = argv[++i];
      if (argument[2] == 'd') {
        options.destinationFolder = value;
      } else if (!ParseJobs(value, options.jobs)) {
        return UsageError(command, "--jobs needs a whole number of at least 1");
      }
    } else {
      // --mode and --eq as convert takes them; the texts go on to each convert.
      JobOptions checked;
      const OptionResult shared = TakeSharedOption(argc, argv, i, checked, command);
      if (shared == OptionResult::UsageError) return 2;
      if (shared == OptionResult::NotShared) return UsageError(command, std::string("unknown option '") + argument + "'");
      (std::strcmp(argument, "--mode") == 0 ? options.mode : options.equalizer) = argv[i];
    }
  }
  if (options.inputs.empty()) return UsageError(command, "no FOLDER or FILE given");
  return RunBatch(options);
}

}  // namespace tonvert::cli
