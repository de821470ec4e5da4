#include "engine/identify.h"

#include "core/conversion_state.h"
#include "decoding/codec_modules.h"
#include "decoding/stream_layout.h"
#include "formats/field_reader.h"
#include "formats/realaudio_header.h"
#include "formats/realmedia.h"
#include "platform/file.h"

namespace tonvert {

bool ParseBySignature(platform::File* file, StreamInfo& info) {
  uint32_t signature = 0;
  if (!ReadLE32(file, signature)) RaiseError(kNoError);  // the reader stored 102
  bool parsed = false;
  if (signature == kSignatureRealAudio) {
    parsed = ParseRealAudioHeader(file, info, /*fileMode=*/true);
  } else if (signature == kSignatureRealMedia) {
    parsed = ParseRealMedia(file, info);
  } else {
    RaiseError(kErrNotRealAudio);
  }
  // The parsers stop at a short field and do not test every seek: a file that
  // failed underneath them did not read as it is, whatever they concluded.
  if (platform::FileHasFailed(file)) RaiseError(kErrReadFile);
  return parsed;
}

void ClassifySource(platform::File* file, StreamInfo& info) {
  if (!ParseBySignature(file, info)) RaiseError(kNoError);  // the parser stored its code
  if (!StreamLayoutSupported(info)) RaiseError(kErrUnsupportedLayout);
}

bool IdentifySourceFile(const char* path, StreamInfo& info) {
  State().missingCodec.clear();
  platform::File* file = platform::FileOpenRead(path);
  if (file == nullptr) {
    SetLastError(kErrOpenFile);
    return false;
  }
  bool accepted = false;
  try {
    ClassifySource(file, info);
    accepted = true;
  } catch (const RaisedError& error) {
    if (error.code != kNoError) SetLastError(error.code);
    accepted = false;
  }
  platform::FileClose(file);
  return accepted && RequireCodecModule(info.codecName);
}

}  // namespace tonvert
