#include "resources/string_table.h"

#include "core/error_code.h"
#include "resources/resource_ids.h"

namespace tonvert {
namespace {

struct StringEntry {
  int id;
  const char* text;
};

// Keyed by the error codes and the string ids; the texts are the program's
// own, spelling included.
constexpr StringEntry kStringTable[] = {
    {kIdsAboutMenuItem, "&About tonvert..."},
    {kErrReadFile, "Error reading file"},
    {kErrOpenFile, "Errror opening file for reading"},
    {kErrWriteFile, "Error writing file"},
    {kErrNotRealAudio, "Not RealAudioFile"},
    {kErrNoCodec, "Does not support decompression.\nMake sure that you have installed RealAudio or RealAudio Plus Player 5.0"},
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

}  // namespace

const char* LookUpString(int id) {
  for (const StringEntry& entry : kStringTable) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

}  // namespace tonvert
