#include "engine/identify.h"

#include "engine/conversion_state.h"
#include "formats/field_reader.h"
#include "formats/realaudio_header.h"
#include "formats/realmedia.h"
#include "platform/file.h"

namespace tonvert {

bool ParseBySignature(platform::File* file, StreamInfo& info) {
  uint32_t signature = 0;
  if (!ReadLE32(file, signature)) RaiseError(kNoError);  // the reader stored 102
  if (signature == kSignatureRealAudio) return ParseRealAudioHeader(file, info, /*fileMode=*/true);
  if (signature == kSignatureRealMedia) return ParseRealMedia(file, info);
  RaiseError(kErrNotRealAudio);
}

bool IdentifySourceFile(const char* path, StreamInfo& info) {
  platform::File* file = platform::FileOpenRead(path);
  if (file == nullptr) {
    SetLastError(kErrOpenFile);
    return false;
  }
  bool accepted = false;
  try {
    accepted = ParseBySignature(file, info);  // a parser's own code stays in lastError
  } catch (const RaisedError& error) {
    if (error.code != kNoError) SetLastError(error.code);
    accepted = false;
  }
  platform::FileClose(file);
  return accepted;
}

}  // namespace tonvert
