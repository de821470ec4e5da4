// tonvert-cli batch: the command line of a batch, read into BatchOptions.
#include <memory>
#include <string>

#include "cli/batch_run.h"
#include "cli/commands.h"
#include "cli/folder_option.h"

namespace tonvert::cli {
namespace {

const CommandText kBatchText = {
    "batch",
    "[OPTIONS] FOLDER|FILE...",
    "Convert many RealAudio files to WAV files at once.",
    "Converts every .ra and .rm file of each FOLDER (the extension in any case, in name order; subfolders are not "
    "searched) and each FILE given, as 'tonvert-cli convert' does, several at once, each in a process of its own."
    "\n\n"
    "Each WAV file is named like its source with the last extension replaced by .wav (song.take1.rm becomes "
    "song.take1.wav) and goes into the --dest folder (made when it does not exist), or beside its source. When two sources of the batch map to "
    "one WAV name, the later one is written as 'NAME (2).wav' (or the next free number). An existing WAV file is "
    "replaced only with --force; without it, that file fails."
    "\n\n"
    "One line per file goes to standard output, in the order of the files, once the file has ended: written, "
    "written from a damaged source with what was lost, or failed with the reason; then a summary. On a terminal a "
    "progress line for the whole batch is shown on standard error. Ctrl-C, SIGTERM or SIGHUP stops every running "
    "conversion as a stop of 'convert' does and starts no other; the conversions stop too when the batch is "
    "killed. The exit status is 1 when a file failed or the batch was "
    "stopped.",
    "batch ~/recordings\n"
    "batch --mode cd --dest ~/cd --jobs 4 ~/recordings extra.rm\n"
    "batch --quiet --force old-tapes/\n",
};

// A whole number of 1 or more, in the int range; 0 when it is not.
int PositiveNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text);
}

int Batch(const Command& command, BatchOptions& options, const std::string& jobs) {
  if (!jobs.empty()) {
    options.jobs = PositiveNumber(jobs);
    if (options.jobs == 0) return UsageError(command, "--jobs must be a whole number of 1 or more");
  }
  const int status = ApplyJobOptions(command, options.job);
  if (status >= 0) return status;
  // Made once here, so that a folder that cannot be made is told once.
  if (!options.destinationFolder.empty() && !MakeFolderOrSay(options.destinationFolder)) return 1;
  return RunBatch(options);
}

}  // namespace

void AddBatchCommand(Program& program) {
  auto options = std::make_shared<BatchOptions>();
  auto jobs = std::make_shared<std::string>();  // checked by Batch, in our words
  CLI::App& command = AddCommand(program, kBatchText,
                                 [options, jobs](const Command& self) { return Batch(self, *options, *jobs); });
  command.add_option("--dest", options->destinationFolder, "Write the WAV files into FOLDER.")
      ->type_name("FOLDER")
      ->check(NotEmpty());
  command.add_option("-j,--jobs", *jobs, "Run N conversions at once (default: one per processor).")->type_name("N");
  command.add_flag("-f,--force", options->force, "Replace WAV files that exist already.");
  AddJobOptions(command, options->job);
  command.add_option("FOLDER|FILE", options->inputs, "Folders whose .ra and .rm files to convert, and files.")
      ->required()
      ->check(NotEmpty());
}

}  // namespace tonvert::cli
