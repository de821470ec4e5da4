#pragma once
// tonvert-cli batch: many conversions at once, each in a child process of its
// own ("tonvert-cli convert"), since the engine's state is one per process.

#include <string>
#include <vector>

#include "cli/job_runner.h"

namespace tonvert::cli {

struct BatchOptions {
  JobOptions job;                 // --mode and --eq, passed on to each convert
  std::string destinationFolder;  // empty: each WAV beside its source
  int jobs = 0;                   // conversions at once; 0: one per processor
  bool force = false;             // replace existing WAV files
  std::vector<std::string> inputs;  // folders and files, in the order given
};

// Runs the batch: one line per file on standard output in the order of the
// plan, each printed once its file and every file before it have ended; a
// progress line on standard error when it is a terminal; a summary. With
// --quiet, no progress line and no line for a file written without remark. The
// first Ctrl-C stops every running conversion as a stop does and starts no
// other. Returns 0 when every file was written, 1 otherwise (also when there
// was no file to convert).
int RunBatch(const BatchOptions& options);

}  // namespace tonvert::cli
