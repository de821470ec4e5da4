#pragma once
// What the commands that run a job (convert, play) share: the --mode and --eq
// options, and running one job to its end with a progress bar and Ctrl-C.

#include <initializer_list>
#include <string>

#include "core/output_types.h"

namespace tonvert::cli {

struct JobOptions {
  OutputMode mode = OutputMode::UseOriginal;
};

enum class OptionResult { Taken, NotShared, UsageError };

// Takes argv[index] and its value when it is --mode or --eq, moving index to
// the value. --eq "TWELVE NUMBERS" (the order of the saved settings entry) is
// stored at once as the engine's equalizer settings. A bad value prints its
// usage error under `command`.
OptionResult TakeSharedOption(int argc, char** argv, int& index, JobOptions& options, const char* command);

// Prints a usage error of `command` to standard error; returns the exit
// status 2.
int UsageError(const char* command, const std::string& message);

// True when the text holds exactly twelve integers separated by white space.
bool HoldsTwelveNumbers(const std::string& text);

// An option of one command that takes a value, such as convert's -o.
struct ValueOption {
  const char* name;
  std::string* value;
};

// Reads the command line of a job command, [OPTIONS] FILE: --help and -h
// print `help`; the shared options; the command's own `valueOptions` (an
// empty value is a usage error); "--" ends the options; exactly one FILE.
// Returns -1 when the command goes on, otherwise the exit status to return
// at once (0 after the help, 2 after a usage error).
// The help text of the options that convert and play share (--mode, --eq).
extern const char kSharedOptionsHelp[];

int ReadJobCommandLine(int argc, char** argv, const char* command, const char* help,
                       std::initializer_list<ValueOption> valueOptions, JobOptions& options, std::string& source);

// Runs one job: the output mode, the start, a progress bar on standard error
// (only when it is a terminal), Ctrl-C as a stop request, and the wait until
// the job has ended. Returns the exit status: 0 when the job succeeded, 1
// when it failed or was stopped (the message is on standard error).
int RunJob(const JobOptions& options, const std::string& source, const std::string& destination, OutputSink sink);

}  // namespace tonvert::cli
