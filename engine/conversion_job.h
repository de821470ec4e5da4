#pragma once
// The conversion job: one at a time, on its own worker thread.

#include "core/front_end.h"
#include "core/output_types.h"

namespace tonvert {

// Records the output form of the next job (stored even if the start is refused).
void SetOutputMode(OutputMode mode);
// Records the file format of the next jobs, and FLAC's compression level (0 to 8).
void SetOutputFormat(OutputFormat format, int compressionLevel);

// Opens the source (and, for the file sinks, creates the file that takes the
// destination's place when the job succeeds or, where the destination did
// not exist, is stopped; a failed job leaves the destination as it was), stores the job's settings and starts
// the worker. Clears the previous job's code
// (lastError 0, jobResult Running). False when nothing was started: lastError
// and jobResult (Failed) hold kErrOpenFile when a file failed to open, kErrStartThread when the
// worker could not start; both are untouched when a job was running. A kErrOpenFile
// names its side (Source or Destination) and the OS's reason in jobResult.
// What a file sink does with a file that is at the destination: replace it,
// or leave it (refused at the start with EEXIST as the reason, and where one
// appears while the job runs, the job fails with kErrWriteFile and EEXIST at its end).
enum class ExistingOutput { Replace, Keep };

// With `destinationRoot` (a batch's --dest folder, which destinationPath lies
// below), nothing below the root is followed: a symbolic link where the file
// or one of its folders goes refuses the start with kErrLinkBelowDestination
// (ELOOP as the reason), see platform/below_root.h. `stopped` says what a stop
// does with a new regular file begun (a FIFO or a device takes the end of
// its stream either way).
bool StartConversion(const char* sourcePath, const char* destinationPath, ProgressControl* progress,
                     OutputSink sink, ExistingOutput existing = ExistingOutput::Replace,
                     const char* destinationRoot = nullptr, StoppedOutput stopped = StoppedOutput::Keep);

// The worker's procedure; everything comes from ConversionState. Ends by
// storing the job's own outcome in jobResult (and its failing code, or 0, in
// lastError; a file or device failure also its side and the OS's reason),
// then clearing busy.
void RunConversion();

}  // namespace tonvert
