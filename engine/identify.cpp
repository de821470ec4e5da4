#include "engine/identify.h"

#include <algorithm>

#include "core/conversion_state.h"
#include "decoding/codec_modules.h"
#include "decoding/stream_layout.h"
#include "formats/field_reader.h"
#include "formats/realaudio_header.h"
#include "formats/realmedia.h"
#include "platform/file.h"

namespace tonvert {

namespace {

// A .ra file holds its audio after the header: it is cut short when it ends
// before the audioBytes that the header announces.
SourceDamage RealAudioDamage(platform::File* file, const StreamInfo& info) {
  SourceDamage damage;
  const int64_t dataStart = int64_t{info.headerSize} + info.headerBase;
  const int64_t present = std::max<int64_t>(0, platform::FileLength(file) - dataStart);
  damage.audioBytesAnnounced = info.audioBytes;
  damage.audioBytesFound = std::min<uint64_t>(info.audioBytes, static_cast<uint64_t>(present));
  damage.endsEarly = damage.audioBytesFound < damage.audioBytesAnnounced;
  return damage;
}

}  // namespace

bool ParseBySignature(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
                      RealMediaPackets* packets) {
  uint32_t signature = 0;
  if (!ReadLE32(file, signature)) RaiseError(kNoError);  // the reader stored 102
  bool parsed = false;
  if (signature == kSignatureRealAudio) {
    parsed = ParseRealAudioHeader(file, info, /*fileMode=*/true);
    if (parsed && damage != nullptr) *damage = RealAudioDamage(file, info);
  } else if (signature == kSignatureRealMedia) {
    parsed = ParseRealMedia(file, info, damage, stop, packets);
  } else {
    RaiseError(kErrNotRealAudio);
  }
  // The parsers stop at a short field and do not test every seek: a file that
  // failed underneath them did not read as it is, whatever they concluded.
  if (platform::FileHasFailed(file)) RaiseError(kErrReadFile);
  return parsed;
}

void ClassifySource(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
                    RealMediaPackets* packets) {
  if (!ParseBySignature(file, info, damage, stop, packets)) RaiseError(kNoError);  // the parser stored its code
  if (!StreamLayoutSupported(info)) RaiseError(kErrUnsupportedLayout);
}

bool IdentifySourceFile(const char* path, StreamInfo& info, SourceDamage* damage) {
  State().missingCodec.clear();
  platform::File* file = platform::FileOpenRead(path);
  if (file == nullptr) {
    SetLastError(kErrOpenFile);
    return false;
  }
  bool accepted = false;
  try {
    ClassifySource(file, info, damage);
    accepted = true;
  } catch (const RaisedError& error) {
    if (error.code != kNoError) SetLastError(error.code);
    accepted = false;
  }
  platform::FileClose(file);
  return accepted && RequireCodecModule(info.codecName);
}

}  // namespace tonvert
