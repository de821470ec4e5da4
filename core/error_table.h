#pragma once
// The one table of error codes and their texts. The string table of the
// dialog and the messages of the command line both take their texts from it;
// the texts are the program's own, spelling included.

#include "core/error_code.h"

namespace tonvert {

struct ErrorEntry {
  ErrorCode code;
  const char* text;
};

inline constexpr ErrorEntry kErrorTable[] = {
    {kErrReadFile, "Error reading file"},
    {kErrOpenFile, "Errror opening file for reading"},
    {kErrWriteFile, "Error writing file"},
    {kErrNotRealAudio, "Not RealAudioFile"},
    {kErrNoCodec,
     "Does not support decompression.\nMake sure that you have installed RealAudio or RealAudio Plus Player 5.0"},
    {kErrCodecInit, "Cannot initialize codec. "},
    {kErrNoRealAudioStream, "RealMedia file dosn't contain RealAudio. "},
    {kErrOpenDevice, "Error opening output device"},
    {kErrPlaySound, "Error playing sound"},
    {kErrUnsupportedLayout, "Unsupported RealAudio stream layout"},
    {kErrOutOfMemory, "Not enough memory"},
    {kErrStartThread, "Cannot start the conversion thread"},
    {kErrOutputTooLarge, "The WAV file would be larger than 4 GB, the most a WAV file can hold"},
    {kErrLinkBelowDestination, "A symbolic link below the destination folder is not followed"},
};

// The text of `code`, or nullptr when it is no error code of the table.
constexpr const char* ErrorCodeText(ErrorCode code) {
  for (const ErrorEntry& entry : kErrorTable) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

}  // namespace tonvert
