#pragma once
// Every failure is an ErrorCode: an integer that is also the id of its message
// in the string table (resources/string_table.cpp). 0 means no error.

#include <new>

namespace tonvert {

using ErrorCode = int;

enum : ErrorCode {
  kNoError = 0,
  kErrReadFile = 102,        // "Error reading file"
  kErrOpenFile = 103,        // "Errror opening file for reading"
  kErrWriteFile = 104,       // "Error writing file"
  kErrNotRealAudio = 105,    // "Not RealAudioFile"
  kErrNoCodec = 106,         // codec module missing or incomplete
  kErrCodecInit = 107,       // "Cannot initialize codec. "
  kErrNoRealAudioStream = 108,  // "RealMedia file dosn't contain RealAudio. "
  kErrOpenDevice = 109,      // "Error opening output device"
  kErrPlaySound = 110,       // "Error playing sound"
  kErrUnsupportedLayout = 111,  // a stream geometry the readers cannot handle
  kErrOutOfMemory = 112,     // an allocation inside a job failed
  kErrStartThread = 113,     // the worker thread could not be started
  kErrOutputTooLarge = 114,  // the WAV file would pass its 4 GiB size fields
};

// Every code above, for tables that must cover them all.
constexpr ErrorCode kAllErrorCodes[] = {
    kErrReadFile,        kErrOpenFile,       kErrWriteFile,         kErrNotRealAudio,
    kErrNoCodec,         kErrCodecInit,      kErrNoRealAudioStream, kErrOpenDevice,
    kErrPlaySound,       kErrUnsupportedLayout, kErrOutOfMemory,    kErrStartThread,
    kErrOutputTooLarge,
};

// Inside a job and inside IdentifySourceFile a failure is raised as an integer
// code and caught once at the top. Code 0 means the code is already stored in
// lastError (and is what a stop request raises).
struct RaisedError {
  ErrorCode code;
};

[[noreturn]] inline void RaiseError(ErrorCode code) { throw RaisedError{code}; }

// Runs step as the top of a job does: a raised code, or 112 for a failed
// allocation, is caught and left in code. Returns whether the step failed.
template <typename Step>
bool CatchFailure(Step&& step, ErrorCode& code) {
  try {
    step();
    return false;
  } catch (const RaisedError& error) {
    code = error.code;
  } catch (const std::bad_alloc&) {
    code = kErrOutOfMemory;
  }
  return true;
}

// Stores code in ConversionState::lastError (core/conversion_state.h).
void SetLastError(ErrorCode code);
// Stores the codec whose module could not be found beside the kErrNoCodec
// it left (ConversionState::missingCodec); empty for none.
void SetMissingCodec(const char* codecName);

}  // namespace tonvert
