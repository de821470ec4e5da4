#pragma once
// What the commands that run a job (convert, play) share: the --mode, --eq
// and --quiet options, and running one job to its end with a progress bar
// and Ctrl-C.

#include <string>

#include "cli/program.h"
#include "core/error_code.h"
#include "core/output_types.h"
#include "engine/conversion_job.h"

namespace tonvert::cli {

struct JobOptions {
  std::string mode = "original";  // original, stereo or cd
  std::string equalizer;          // the --eq text; empty when not given
  std::string resampler;          // --resampler: linear or sinc; empty when not given (linear)
  bool quiet = false;
  std::string format;         // --format: wav or flac; empty: by the output's name, WAV otherwise
  int compressionLevel = -1;  // --compression-level 0 to 8; -1: not given (FLAC's default)
  // A batch's child: its lines for the user go into one outcome record
  // (cli/outcome_record.h), written on standard error as its last word.
  bool outcomeRecord = false;
  // A batch's child: its --dest folder, which the destination lies below;
  // nothing below it is followed (engine/conversion_job.h). Empty otherwise.
  std::string destinationRoot;
  // A batch's child: a stop discards a new file begun, so that no part of
  // one is left under its name for a rerun to trust.
  StoppedOutput stoppedOutput = StoppedOutput::Keep;
  // A batch's child under --skip-existing: an output that another writer put
  // in place first, before the job began or before its final rename, stands
  // and the file is skipped, not failed.
  bool skipExisting = false;
  // A batch's child: the processors its job may keep busy (its share of the
  // machine; 0: all), and whether its create leaves the folder's litter to
  // the batch, which removed it once before its children started there.
  int processors = 0;
  bool leavesLitter = false;
};

// Adds --mode (-m), --eq, --resampler and --quiet (-q) to a job command.
void AddJobOptions(CLI::App& command, JobOptions& options);

// Adds --format and --compression-level to a command that writes files.
void AddFormatOptions(CLI::App& command, JobOptions& options);

// The format a job writes to `destination`: --format, or FLAC for a name
// ending in .flac, otherwise WAV.
OutputFormat FormatFor(const JobOptions& options, const std::string& destination);

// "WAV" or "FLAC", as the messages name the files.
const char* FormatName(OutputFormat format);

// The extension a format's files are named with: ".wav" or ".flac".
const char* FormatExtension(OutputFormat format);

// --compression-level shapes only FLAC files: the usage error (exit status
// 2) for it with `format` WAV, otherwise -1.
int CheckCompressionLevel(const Command& command, const JobOptions& options, OutputFormat format);

// Checks the options against one another (--eq and --resampler shape only --mode cd).
// Returns -1 when the command goes on,
// otherwise the exit status 2 after the usage error.
int ApplyJobOptions(const Command& command, const JobOptions& options);

// Where a job's audio goes, as the messages name it.
struct JobEnds {
  std::string source;
  std::string destination;  // the WAV file; empty when playing
  std::string device;       // the PCM when playing
  std::string sourceName;   // how messages name the source when not by its path ("standard input")
};

// The source as messages name it.
std::string ShownSource(const JobEnds& ends);

// Tells the user `line` about the job of `ends`: "tonvert-cli: LINE" on
// standard error (the line alone without `programPrefix`), or a part of the
// outcome record's message.
void TellUser(const JobOptions& options, const JobEnds& ends, const std::string& line, bool programPrefix = true);

// A job refused before it started (the WAV file exists, ...): `line` told,
// and for a child the failed record written, with `code` where the refusal
// has one. Returns the exit status 1.
int RefuseJob(const JobOptions& options, const JobEnds& ends, const std::string& line, ErrorCode code = kNoError);

// A job not run, or whose output lost to another writer's, since the output
// exists and options.skipExisting: said, and for a child the skipped record
// written. Returns the exit status 0.
int SkipJob(const JobOptions& options, const JobEnds& ends);

// Runs one job: the equalizer of --eq, the output mode (one the file's option list does not offer
// falls back to the source's own format, and a line says so), the start, a
// progress bar on standard error when it is a terminal (not with --quiet),
// Ctrl-C as a stop request, and the wait until the job has ended. Returns the
// exit status: 0 when the job succeeded, 1 when it failed or was stopped (the
// message is on standard error). `startedLine`, when not empty, goes to
// standard output once the job has its output (the device) open. A file
// sink replaces a file at the destination only with ExistingOutput::Replace;
// otherwise the job fails naming it. The job's result goes to `ended` when given.
int RunJob(const JobOptions& options, const JobEnds& ends, OutputSink sink, const std::string& startedLine = "",
           ExistingOutput existing = ExistingOutput::Replace, JobResult* ended = nullptr);

}  // namespace tonvert::cli
