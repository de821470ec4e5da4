#include "formats/realaudio_header.h"

#include <cstring>

#include "core/error_code.h"
#include "formats/field_reader.h"

namespace tonvert {
namespace {

bool Refuse() {
  SetLastError(kErrNotRealAudio);
  return false;
}

// The value at offset 36 is the stream's bytes per minute: bits per second
// is value * 8 / 60, in 64 bits so that no value overflows.
uint32_t BitRateFromStoredValue(uint32_t value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(value) * 10 / 75);
}

}  // namespace

bool ParseRealAudioHeader(platform::File* file, StreamInfo& info, bool fileMode) {
  if (fileMode) {
    std::memset(&info, 0, sizeof info);
    info.signature = kSignatureRealAudio;
    info.headerBase = 16;
  }
  if (!ReadBE32(file, info.version)) return false;
  if (info.version != kRealAudioVersion4) return Refuse();
  if (!ReadLE32(file, info.formatTag)) return false;
  if (info.formatTag != kFormatTagRa4) return Refuse();
  if (!ReadBE32(file, info.dataSize) || !ReadBE16(file, info.headerVersion)) return false;
  if (info.headerVersion != 4) return Refuse();

  uint32_t storedBitRate = 0;
  if (!ReadBE32(file, info.headerSize) || !ReadBE16(file, info.flavor) || !ReadBE32(file, info.codedFrameSize) ||
      !ReadBE32(file, info.audioBytes) || !ReadBE32(file, info.extra32) || !ReadBE32(file, storedBitRate) ||
      !ReadBE16(file, info.interleaveFactor) || !ReadBE16(file, info.frameSize) || !ReadBE32(file, info.extra44) ||
      !ReadBE16(file, info.sampleRate) || !ReadBE16(file, info.extra50) || !ReadBE16(file, info.bitsPerSample) ||
      !ReadBE16(file, info.channels)) {
    return false;
  }
  if (!ReadText(file, info.interleaverId) || !ReadText(file, info.codecName)) return false;
  info.bitRate = BitRateFromStoredValue(storedBitRate);
  if (!fileMode) return true;

  return ReadBE16(file, info.extraWord) && ReadByte(file, info.extraByte) && ReadText(file, info.title) &&
         ReadText(file, info.author) && ReadText(file, info.copyright);
}

}  // namespace tonvert
