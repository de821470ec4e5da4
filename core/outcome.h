#pragma once
// What a step that a stop request can end came to: done, stopped, or failed
// with its code. A stop is no failure and carries no code.

#include "core/error_code.h"

namespace tonvert {

struct Outcome {
  ErrorCode code = kNoError;  // the failure's code; kNoError when done or stopped
  bool stopped = false;

  constexpr Outcome(ErrorCode failure = kNoError) : code(failure) {}  // NOLINT: a code is an outcome
  static constexpr Outcome Stop() {
    Outcome outcome;
    outcome.stopped = true;
    return outcome;
  }
  constexpr bool Done() const { return code == kNoError && !stopped; }
  constexpr bool Failed() const { return code != kNoError; }
};

}  // namespace tonvert
