// tonvert-cli batch: the command line of a batch, read into BatchOptions.
#include <memory>
#include <string>

#include "cli/batch_run.h"
#include "cli/commands.h"

namespace tonvert::cli {
namespace {

// Defines the batch subcommand: its help text, its options and the checks made before any
// conversion starts. AddBatchCommand binds each option to a shared BatchOptions, or to plain text
// for --jobs and --shard, and registers a callback. Once the command line is parsed, the callback
// hands these to Batch, which turns the two texts into numbers, refuses combinations that
// contradict each other and passes the rest to RunBatch. The result of Batch, a usage error or the
// batch's own status, is what the callback returns.
const CommandText kBatchText = {
    "batch",
    "[OPTIONS] FOLDER|FILE...",
    "Convert many RealAudio files to WAV or FLAC files at once.",
    "Converts every .ra and .rm file of each FOLDER (the extension in any case, in name order; subfolders only "
    "with --recursive, links to folders never followed) and each FILE given, and each path of the --files-from "
    "list, as 'tonvert-cli convert' does, several at once, each in a process of its own."
    "\n\n"
    "Each WAV file is named like its source with the last extension replaced by .wav (song.take1.rm becomes "
    "song.take1.wav; .flac with --format flac) and goes into the --dest folder (made when it does not exist), or "
    "beside its source. When two sources of the batch map to "
    "one WAV name, the later one is written as 'NAME (2).wav'. With --recursive and "
    "--dest, the tree below each FOLDER is mirrored below the --dest folder (FOLDER/b/c/y.rm becomes DEST/b/c/y.wav); "
    "a listed path keeps its folder part below it (many/f01.ra becomes DEST/many/f01.wav). An existing WAV file is "
    "replaced only with --force, left as it is with --skip-existing; "
    "without either, that file fails. Below the --dest folder no symbolic link is followed: a link where a WAV "
    "file or one of its folders goes fails that file, with --force and "
    "--skip-existing alike; --dest itself may be a link."
    "\n\n"
    "--shard K/N takes part K of N of the files: N machines given one list, in any order, convert each file once "
    "between them. --report appends a JSON line a file as it ends (its folder made as --dest's is). A path listed "
    "twice (a.ra, ./a.ra) is converted once. Nothing is made before every check has passed."
    "\n\n"
    "One line a file goes to standard output, in the order of the files, as it ends (written, with what a "
    "damaged source lost, skipped, or failed with the reason), then a summary; --quiet leaves out the lines of "
    "files written or skipped, and the summary when none failed. On a terminal a progress line is shown on "
    "standard error. Ctrl-C, SIGTERM or SIGHUP stops every running conversion and starts no other; a stopped "
    "file leaves no part under its name, so that a rerun with --skip-existing converts it whole. The "
    "conversions stop too when the batch is killed. The exit status is 1 when a file failed or the batch was "
    "stopped.",
    "tonvert-cli batch ~/recordings\n"
    "tonvert-cli batch --mode cd --dest ~/cd --jobs 4 ~/recordings extra.rm\n"
    "tonvert-cli batch --quiet --force old-tapes/\n"
    "tonvert-cli batch -r --dest ~/wav --skip-existing --report done.jsonl ~/archive\n"
    "tonvert-cli batch -r --format flac --dest ~/flac --skip-existing ~/archive\n"
    "find arc -name '*.rm' -print0 | tonvert-cli batch -0 --files-from - --shard 2/4 --dest wav\n",
};

// A whole number of 1 or more, in the int range; 0 when it is not.
int PositiveNumber(const std::string& text) {
  // Nine digits at most, so the largest value, 999999999, fits an int and std::stoi cannot throw.
  // Signs and spaces are refused as well; "0" passes here and comes out as 0, the same answer as
  // for bad text.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text);
}

// Each check returns before RunBatch, so a refused command line has made no folder, report or
// child process.
int Batch(const Command& command, BatchOptions& options, const std::string& jobs, const std::string& shard) {
  if (!jobs.empty()) {
    // Without --jobs the field stays 0, which RunBatch takes as one per processor; a typed 0 is
    // therefore refused, not passed on with that meaning.
    options.jobs = PositiveNumber(jobs);
    if (options.jobs == 0) return UsageError(command, "--jobs must be a whole number of 1 or more");
  }
  // ReadShard sets both numbers or neither: "2/4" gives part 2 of 4, while "0/4" and "5/4" fail.
  // Without --shard, shardParts stays 0 and the plan is not split.
  if (!shard.empty() && !ReadShard(shard, options.shardPart, options.shardParts)) {
    return UsageError(command, "--shard '" + shard + "' is no part: give K/N with 1 <= K <= N, as 2/4");
  }
  // The two would not agree on which wins: the dry run tests force first, the real run
  // skipExisting first.
  if (options.force && options.skipExisting) {
    return UsageError(command, "--force replaces existing WAV files and --skip-existing keeps them: give one");
  }
  // Either source of paths is enough, and both may be given together.
  if (options.inputs.empty() && options.filesFrom.empty()) {
    return UsageError(command, "give the folders or files to convert, or --files-from");
  }
  if (options.nullSeparated && options.filesFrom.empty()) {
    return UsageError(command, "--null tells how the --files-from list is separated; give --files-from too");
  }
  // The format is worked out with the same call RunBatch uses for the output extension, so the
  // level is checked against the format the files will get. A negative status means go on; any
  // other ends the command.
  int status = CheckCompressionLevel(command, options.job, FormatFor(options.job, ""));
  if (status >= 0) return status;
  status = ApplyJobOptions(command, options.job);
  if (status >= 0) return status;
  return RunBatch(options);
}

}  // namespace

void AddBatchCommand(Program& program) {
  // Parsing writes into these objects after this function has returned, so they live on the heap,
  // and the callback's copies of the pointers keep them alive.
  auto options = std::make_shared<BatchOptions>();
  // Checked by Batch, in our words.
  auto jobs = std::make_shared<std::string>();
  auto shard = std::make_shared<std::string>();
  CLI::App& command = AddCommand(program, kBatchText, [options, jobs, shard](const Command& self) {
    return Batch(self, *options, *jobs, *shard);
  });
  // An empty folder means "beside each source" further on, so --dest "" is refused here before it
  // can be read that way.
  command.add_option("--dest", options->destinationFolder, "Write the WAV files into FOLDER.")
      ->type_name("FOLDER")
      ->check(NotEmpty());
  command.add_option("-j,--jobs", *jobs, "Run N conversions at once (default: one per processor).")->type_name("N");
  command.add_flag("-f,--force", options->force, "Replace WAV files that exist already.");
  command.add_flag("--skip-existing", options->skipExisting,
                   "Leave WAV files that exist already as they are and count them as skipped: a rerun converts "
                   "only what is missing.");
  command.add_flag("-r,--recursive", options->recursive,
                   "Search the subfolders of each FOLDER too (links to folders are not followed); with --dest the "
                   "tree is mirrored below it.");
  command
      .add_option("--files-from", options->filesFrom,
                  "Convert the paths listed in FILE ('-': standard input), one a line; relative paths are taken "
                  "from the current folder and keep their folder part below --dest.")
      ->type_name("FILE")
      ->check(NotEmpty());
  command.add_flag("-0,--null", options->nullSeparated,
                   "The --files-from list is separated by NUL bytes (find -print0), not by line ends.");
  command.add_option("--shard", *shard, "Convert only part K of the files split into N parts (1 <= K <= N).")
      ->type_name("K/N");
  // RunBatch still reads the file list and builds the plan, then returns 0 before the report or
  // the --dest folder is made, even when some files would fail.
  command.add_flag("-n,--dry-run", options->dryRun,
                   "Print each file with its WAV file and whether it would be written, replaced, skipped or "
                   "renamed; convert nothing.");
  command
      .add_option("--report", options->report,
                  "Append one JSON line a file to FILE as each file ends (source, output, status, code, message, "
                  "seconds, lost_seconds, skipped_bytes, elapsed).")
      ->type_name("FILE")
      ->check(NotEmpty());
  AddJobOptions(command, options->job);
  AddFormatOptions(command, options->job);
  // Not marked as required, since --files-from can stand in for it; Batch checks that one of them
  // is there.
  command.add_option("FOLDER|FILE", options->inputs, "Folders whose .ra and .rm files to convert, and files.")
      ->check(NotEmpty());
}

}  // namespace tonvert::cli
