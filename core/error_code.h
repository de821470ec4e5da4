#pragma once
// Every failure is an ErrorCode: an integer that is also the id of its message
// in the string table; its text is in core/error_table.h. 0 means no error.

namespace tonvert {

using ErrorCode = int;

enum : ErrorCode {
  kNoError = 0,
  kErrReadFile = 102,              // "Error reading file"
  kErrOpenFile = 103,              // "Errror opening file for reading"
  kErrWriteFile = 104,             // "Error writing file"
  kErrNotRealAudio = 105,          // "Not RealAudioFile"
  kErrNoCodec = 106,               // codec module missing or incomplete
  kErrCodecInit = 107,             // "Cannot initialize codec. "
  kErrNoRealAudioStream = 108,     // "RealMedia file dosn't contain RealAudio. "
  kErrOpenDevice = 109,            // "Error opening output device"
  kErrPlaySound = 110,             // "Error playing sound"
  kErrUnsupportedLayout = 111,     // a stream geometry the readers cannot handle
  kErrOutOfMemory = 112,           // an allocation inside a job failed
  kErrStartThread = 113,           // the worker thread could not be started
  kErrOutputTooLarge = 114,        // the WAV file would pass its 4 GiB size fields
  kErrLinkBelowDestination = 115,  // a symbolic link where an output or its folder goes below --dest
};

}  // namespace tonvert
