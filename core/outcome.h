#pragma once
// What a step that a stop request can end came to: done, stopped, or failed
// with its code. A stop is no failure and carries no code. A failure of a
// file or the device names it, where the step that failed knows it.

#include "core/error_code.h"

namespace tonvert {

// Which of the job's ends a failure belongs to, so that a front end can name
// the file or device that failed rather than always the source.
enum class FailedSide : int {
  None = 0,  // not known, or not a file or device (a codec, the stream)
  Source,
  Destination,
  Device,
};

struct Outcome {
  ErrorCode code = kNoError;  // the failure's code; kNoError when done or stopped
  bool stopped = false;
  FailedSide side = FailedSide::None;  // with a failure: the end that failed, where known

  constexpr Outcome(ErrorCode failure = kNoError) : code(failure) {}  // NOLINT: a code is an outcome
  static constexpr Outcome Stop() {
    Outcome outcome;
    outcome.stopped = true;
    return outcome;
  }
  // A failure of one of the job's ends.
  static constexpr Outcome Of(FailedSide failed, ErrorCode failure) {
    Outcome outcome(failure);
    outcome.side = failed;
    return outcome;
  }
  constexpr bool Done() const { return code == kNoError && !stopped; }
  constexpr bool Failed() const { return code != kNoError; }
};

}  // namespace tonvert
