#pragma once
// tonvert-cli batch: many conversions at once, each in a child process of its
// own ("tonvert-cli convert", run by a copy of the batch that has the codec
// modules loaded), since the engine's state is one per process.

#include <string>
#include <vector>

#include "cli/job_runner.h"

namespace tonvert::cli {

struct BatchOptions {
  JobOptions job;                   // --mode, --eq and --resampler, passed on to each convert
  std::string destinationFolder;    // empty: each WAV beside its source
  int jobs = 0;                     // conversions at once; 0: one per processor
  bool force = false;               // replace existing WAV files
  bool skipExisting = false;        // leave existing WAV files as they are, counted as skipped
  bool recursive = false;           // search subfolders, mirrored below the destination
  std::string filesFrom;            // a file list ("-": standard input); empty: none
  bool nullSeparated = false;       // its entries end with NUL bytes, not line ends
  int shardPart = 0;                // with shardParts: only the files of this part, 1 to shardParts
  int shardParts = 0;               // 0: no split
  bool dryRun = false;              // print the plan, write nothing
  std::string report;               // JSON Lines of the files' outcomes, appended; empty: none
  std::vector<std::string> inputs;  // folders and files, in the order given
};

// Reads "K/N" (1 <= K <= N) into part and parts.
bool ReadShard(const std::string& text, int& part, int& parts);

// Runs the batch: one line per file on standard output in the order of the
// plan, each printed once its file and every file before it have ended; a
// progress line on standard error when it is a terminal; a summary. With
// --quiet, no progress line, no line for a file written without remark and,
// when every file was written or skipped, no summary. The
// first Ctrl-C stops every running conversion as a stop does and starts no
// other. With --report, each file's outcome record is appended to the report
// and flushed as the file ends. Returns 0 when every file was written or
// skipped, 1 otherwise (also when there was no file to convert, unless only
// this part of a split list is empty).
int RunBatch(const BatchOptions& options);

}  // namespace tonvert::cli
