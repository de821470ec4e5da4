#pragma once
// How a conversion job ended: its outcome, the failure's code and end, what
// it delivered and what it found wrong with the source.

#include <cstdint>
#include <string>

#include "core/error_code.h"
#include "core/outcome.h"
#include "core/source_damage.h"

namespace tonvert {

// How a job ended. Running from its start until the worker is done.
enum class JobOutcome : int {
  None = 0,  // the job has not started
  Running,
  Succeeded,
  Stopped,  // a stop request ended it; a new file keeps what was written, unless discarded
  Failed,   // `code` says why
};

// The result of one job, its own: the worker writes it once, at its end; a
// refused start writes Failed with the start's code.
struct JobResult {
  JobOutcome outcome = JobOutcome::None;
  ErrorCode code = kNoError;  // the failing code when Failed, otherwise 0
  FailedSide side = FailedSide::None;
  int systemError = 0;  // the OS's error number of the failing open, read or write; 0 when none
  // The PCM a job delivered and its rate, so that dataBytes / bytesPerSecond
  // is its length in seconds: for a file, what its WAV holds (Succeeded or
  // Stopped); for playback, what was played when it Succeeded; 0 otherwise.
  uint64_t dataBytes = 0;
  uint32_t bytesPerSecond = 0;
  // What the readers found wrong with the source, whatever the outcome: a
  // damaged source still succeeds with all that could be saved.
  SourceDamage damage;
  // A file sink that Succeeded, or was Stopped and keeps what was converted;
  // false for a stop that left the destination as it was.
  bool outputKept = false;
  // A file sink that was Stopped and whose new file was discarded
  // (StoppedOutput::Discard): the destination was not written.
  bool outputDiscarded = false;
  // The codec whose module could not be found, with the kErrNoCodec it left; empty otherwise.
  std::string missingCodec;
};

}  // namespace tonvert
