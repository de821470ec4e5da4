#pragma once
// ConversionState: the dialog's view of its job, one record in the process,
// read and written on the dialog's thread. Its job runner (ui/job_runner.h)
// copies the settings into the job it starts, and at the job's end, on the
// dialog's thread again, stores the result here before it clears busy. The
// job itself never sees this record.

#include <atomic>
#include <string>

#include "core/equalizer_settings.h"
#include "core/error_code.h"
#include "core/job_result.h"
#include "core/output_types.h"

namespace tonvert {

struct ConversionState {
  // From a start that succeeded until the end is stored.
  std::atomic<bool> busy{false};
  // The dialog asked its running job to stop.
  std::atomic<bool> stopRequested{false};
  std::atomic<ErrorCode> lastError{kNoError};
  JobResult jobResult;
  OutputSink outputSink = OutputSink::FileWithNotice;  // the sink of the latest job started
  // The wave output device a Playback job opens ("default" on ALSA).
  std::string playbackDevice = "default";
  // The codec whose module could not be found, with the kErrNoCodec it left (empty
  // otherwise); written with lastError, read by the error messages.
  std::string missingCodec;

  // The equalizer panel's settings; curveDirty is raised after each change.
  EqualizerSettings equalizer;
  std::atomic<bool> curveDirty{false};
};

ConversionState& State();

}  // namespace tonvert
