// tonvert-cli convert: one source file to a RIFF WAVE or a FLAC file.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/folder_option.h"
#include "cli/job_messages.h"
#include "cli/job_runner.h"
#include "cli/message_lines.h"
#include "cli/output_name.h"
#include "cli/standard_input_source.h"
#include "core/job_result.h"
#include "engine/output_path.h"
#include "platform/below_root.h"
#include "platform/file.h"

namespace tonvert::cli {
namespace {

const CommandText kConvertText = {
    "convert",
    "[OPTIONS] FILE",
    "Write the audio of a RealAudio file as a WAV or a FLAC file.",
    "Decodes the RealAudio stream of FILE (a .ra or .rm file) with the codec module named in the file and writes "
    "it as a RIFF WAVE file with PCM data and an INFO list holding the title, author and copyright of the source."
    "\n\n"
    "With --format flac (or -o NAME.flac) it writes a FLAC file instead, the texts as Vorbis comments (TITLE, "
    "ARTIST, COPYRIGHT, COMMENT, in UTF-8). Choose WAV for tools that read only WAV and for short files; choose "
    "FLAC to archive: it decodes to the very same samples, takes two to three times less space, carries the MD5 "
    "of its samples so that 'flac -t' finds a damaged copy, and has no 4 GB limit (a WAV file holds about "
    "6 h 45 min of CD audio). Names get .flac in place of .wav. Into a pipe, a FLAC file is written without "
    "seeking back: its header then gives neither the length nor the MD5."
    "\n\n"
    "Without -o the WAV file goes beside its source, named like it with the last extension replaced by .wav: "
    "music/song.take1.rm becomes music/song.take1.wav, .hidden.rm becomes .hidden.wav. With -o FOLDER it goes into "
    "that folder under the same name; with -o FOLDER/ (ending in '/') the folder is made first when it does not "
    "exist, with the folders above it; -o - writes it on standard output. An existing file is replaced only with "
    "--force, and the source never. A pipe (-o - into a pipe), a FIFO or a character device (/dev/stdout) as PATH "
    "takes the WAV as a stream, with the sizes 0xFFFFFFFF that readers take as \"to the end\"; a block device or "
    "a socket is refused. FILE '-' reads the source from standard input, a pipe too (its bytes are kept in "
    "a temporary file without a name in $TMPDIR, or /tmp, as long as the job runs); -o names the output then."
    "\n\n"
    "On a terminal, a progress bar on standard error shows the file name, the time elapsed, the time left and "
    "the speed (\"497x\": seconds of audio a second). "
    "Ctrl-C stops the job at its next group of frames, and so do SIGTERM and SIGHUP; a new WAV file keeps the "
    "audio converted so far, a file that was there before (--force) is left as it was. A second one ends the "
    "program at once.",
    "tonvert-cli convert song.ra\n"
    "tonvert-cli convert -o out.wav --mode cd --eq \"preamp=60 1k=70 16k=40\" song.rm\n"
    "tonvert-cli convert -f -o converted/ song.rm\n"
    "tonvert-cli convert --format flac --mode cd song.rm\n"
    "tonvert-cli convert -q -o - song.ra | sox -t wav - out.mp3\n"
    "cat song.rm | tonvert-cli convert -o song.flac -\n",
};

struct ConvertOptions {
  JobOptions job;
  std::string output;
  bool force = false;
  std::string source;
};

// -o -: the WAV goes to standard output, whatever it is (a pipe is written
// as a stream, a file the shell opened in place).
constexpr const char* kStandardOutput = "/dev/stdout";

bool ToStandardOutput(const ConvertOptions& options) { return options.output == "-"; }

// The output path: -o as given, inside it when it is a folder (or ends in '/',
// made by then), otherwise beside the source; a name made here ends in the
// format's extension.
std::string DestinationOf(const ConvertOptions& options, OutputFormat format) {
  const char* extension = FormatExtension(format);
  if (options.output.empty()) return BuildOutputPathKeepingDots(options.source, "", extension);
  if (ToStandardOutput(options)) return kStandardOutput;
  // A batch names its outputs itself; a folder there is in the way, not a place.
  if (!options.job.destinationRoot.empty()) return options.output;
  if (options.output.back() == '/' || platform::KindOfPath(options.output.c_str()) == platform::PathKind::Folder) {
    return BuildOutputPathKeepingDots(options.source, options.output, extension);
  }
  return options.output;
}

// What is at a batch's output below its --dest folder, no link followed;
// false for a job of no batch, or where the OS cannot tell (the job then
// finds out itself).
bool LookBelowRoot(const JobOptions& job, const std::string& destination, platform::EntryBelow& entry) {
  std::string below;
  return !job.destinationRoot.empty() && PathBelowFolder(job.destinationRoot, destination, below) &&
         platform::LookBelow(job.destinationRoot.c_str(), below.c_str(), entry);
}

int Convert(const Command& command, const ConvertOptions& options) {
  // -o NAME.flac alone chooses FLAC.
  const OutputFormat format = FormatFor(options.job, options.output);
  int status = CheckCompressionLevel(command, options.job, format);
  if (status >= 0) return status;
  status = ApplyJobOptions(command, options.job);
  if (status >= 0) return status;
  // A name of the user's (not one made in a folder) says the format it holds.
  const bool namedByUser = !options.output.empty() && !ToStandardOutput(options) && options.output.back() != '/' &&
                           platform::KindOfPath(options.output.c_str()) != platform::PathKind::Folder;
  const std::string mismatch = namedByUser ? OutputNameMismatch(options.output, format) : "";
  if (!mismatch.empty()) return UsageError(command, Printable(mismatch));
  const bool fromStandardInput = IsStandardInput(options.source);
  // Standard input has no name for the output to be named after.
  if (fromStandardInput && !namedByUser && !ToStandardOutput(options)) {
    return UsageError(command, "the source is standard input: give -o the output file's name (or '-')");
  }
  if (!options.output.empty() && options.output.back() == '/' && !MakeFolderOrSay(options.output)) return 1;
  JobOptions job = options.job;
  if (job.format.empty() && format == OutputFormat::Flac) job.format = "flac";  // the name chose it
  std::string sourcePath = options.source;
  if (fromStandardInput && !StandardInputPath(sourcePath)) return 1;
  const JobEnds ends{sourcePath, DestinationOf(options, format), "", fromStandardInput ? kStandardInputName : ""};
  const char* destination = ends.destination.c_str();
  if (platform::SameFile(sourcePath.c_str(), destination)) {
    return RefuseJob(
        job, ends,
        ShownSource(ends) + ": the " + FormatName(format) + " file would replace the source; choose another with -o");
  }
  // A file the shell made for "> out.wav" is what the user asked to be written.
  const bool replace = options.force || ToStandardOutput(options);
  platform::EntryBelow below;
  if (LookBelowRoot(job, destination, below) && !below.link.empty()) {
    return RefuseJob(job, ends, LinkBelowLine(Printable(below.link)), kErrLinkBelowDestination);
  }
  if (!replace && platform::KindOfPath(destination) == platform::PathKind::RegularFile) {
    if (job.skipExisting) return SkipJob(job, ends);
    return RefuseJob(job, ends, ExistsAlreadyLine(Printable(ends.destination)));
  }
  // The job refuses an existing file itself too: one that another job puts
  // there while this one converts.
  JobResult result;
  const int jobStatus = RunJob(job, ends, OutputSink::FileWithNotice, "",
                               replace ? ExistingOutput::Replace : ExistingOutput::Keep, &result);
  const bool written = result.outcome == JobOutcome::Succeeded;  // not skipped
  if (jobStatus == 0 && written && !options.job.quiet && !ToStandardOutput(options)) {
    PrintLine(stdout, std::string("Wrote ") + destination);
  }
  return jobStatus;
}

}  // namespace

void AddConvertCommand(Program& program) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App& command =
      AddCommand(program, kConvertText, [options](const Command& self) { return Convert(self, *options); });
  command
      .add_option("-o,--output", options->output,
                  "Write the file to PATH (a name ending in .flac writes FLAC), or into PATH under the source's name "
                  "when it is a folder, or on standard output for '-'.")
      ->type_name("PATH")
      ->check(NotEmpty());
  command.add_flag("-f,--force", options->force, "Replace the output file when it exists already.");
  AddJobOptions(command, options->job);
  AddFormatOptions(command, options->job);
  // For the batch's own children only: not in the help.
  command.add_flag("--outcome-record", options->job.outcomeRecord)->group("");
  command.add_option("--dest-root", options->job.destinationRoot)->group("");
  command.add_flag_callback("--discard-stopped", [options] { options->job.stoppedOutput = StoppedOutput::Discard; })
      ->group("");
  command.add_flag("--skip-existing", options->job.skipExisting)->group("");
  command.add_option("--processors", options->job.processors)->check(CLI::PositiveNumber)->group("");
  command.add_flag("--leave-litter", options->job.leavesLitter)->group("");
  command.add_option("FILE", options->source, "The .ra or .rm file ('-': standard input, a pipe too).")
      ->required()
      ->check(NotEmpty());
}

}  // namespace tonvert::cli
