#pragma once
// ConversionState: the one process-wide record shared by the user-interface
// thread, the conversion worker and the audio notification thread.
//
// busy, stopRequested, lastError and curveDirty are atomic. The job settings
// (outputSink ... outputFile, playbackDevice) are written by the user
// interface before the worker starts and not changed while busy is set.
// lastError and jobResult are stored before busy is cleared; clearing busy
// (release) publishes everything the job did.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/equalizer_settings.h"
#include "core/error_code.h"
#include "core/front_end.h"
#include "core/outcome.h"
#include "core/output_types.h"
#include "core/source_damage.h"

namespace platform {
struct File;
}

namespace tonvert {

// How the last job ended. Running from its start until the worker is done.
enum class JobOutcome : int {
  None = 0,   // no job has started in this process
  Running,
  Succeeded,
  Stopped,    // a stop request ended it; a new file keeps what was written, unless discarded
  Failed,     // `code` says why
};

// The result of one job, its own: StartConversion resets it, the worker
// writes it before it clears busy (so a front end that has seen busy fall
// reads it whole), a refused start writes Failed with the start's code.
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
};

struct ConversionState {
  std::atomic<bool> busy{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<ErrorCode> lastError{kNoError};
  JobResult jobResult;
  OutputSink outputSink = OutputSink::FileWithNotice;
  StoppedOutput stoppedOutput = StoppedOutput::Keep;
  OutputMode outputMode = OutputMode::UseOriginal;
  OutputFormat outputFormat = OutputFormat::Wav;
  int compressionLevel = kDefaultFlacCompressionLevel;  // FLAC's, 0 (fastest) to 8 (smallest)
  ProgressControl* progressControl = nullptr;
  OwnerWindow* ownerWindow = nullptr;
  platform::File* sourceFile = nullptr;
  platform::File* outputFile = nullptr;
  // The wave output device a Playback job opens ("default" on ALSA).
  std::string playbackDevice = "default";
  // The codec whose module could not be found, with the kErrNoCodec it left (empty
  // otherwise); written with lastError, read by the error messages.
  std::string missingCodec;

  EqualizerSettings equalizer;
  std::atomic<bool> curveDirty{false};
};

ConversionState& State();

}  // namespace tonvert
