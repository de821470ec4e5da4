#include "formats/realaudio_header.h"

#include <algorithm>
#include <cstring>

#include "core/error_code.h"
#include "formats/field_reader.h"
#include "platform/file.h"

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

// A version-3 header holds no stream description: RealAudio 1.0 is 14.4 at
// 8000 Hz mono, 20-byte frames of 20 ms, not interleaved.
constexpr uint16_t kVersion3FrameSize = 20;
constexpr uint32_t kVersion3BitRate = 8000;
// The ten bytes after the header size, the data size and four text lengths.
constexpr uint16_t kVersion3MinimumHeaderSize = 10 + 4 + 4;

// The texts of a file header: title, author, copyright and, but for version
// 4, a comment.
bool ReadFileTexts(platform::File* file, StreamInfo& info, bool withComment) {
  return ReadText(file, info.title) && ReadText(file, info.author) && ReadText(file, info.copyright) &&
         (!withComment || ReadText(file, info.comment));
}

void DescribeVersion3Stream(StreamInfo& info) {
  std::strcpy(info.interleaverId, "Int0");
  std::strcpy(info.codecName, "lpcJ");
  info.interleaveFactor = 1;
  info.frameSize = kVersion3FrameSize;
  info.codedFrameSize = kVersion3FrameSize;
  info.sampleRate = 8000;
  info.bitsPerSample = 16;
  info.channels = 1;
  info.bitRate = kVersion3BitRate;
  info.bytesPerMinute = kVersion3BitRate * 60 / 8;
}

// Version 3, after the 16-bit version: the header size (counted from byte 8),
// ten bytes not interpreted, the data size, four texts, and, when the header
// size leaves room for them, a byte and the length-prefixed four-character
// code "lpcJ". The data begin at byte 8 + header size.
bool ParseVersion3(platform::File* file, StreamInfo& info) {
  uint16_t headerSize = 0;
  if (!ReadBE16(file, headerSize)) return false;
  if (headerSize < kVersion3MinimumHeaderSize) return Refuse();
  info.version = kRealAudioVersion3;
  info.headerVersion = 3;
  info.headerSize = headerSize;
  info.headerBase = 8;
  uint8_t notInterpreted[10];
  if (!ReadBytes(file, notInterpreted, sizeof notInterpreted) || !ReadBE32(file, info.dataSize)) return false;
  if (!ReadFileTexts(file, info, /*withComment=*/true)) return false;
  DescribeVersion3Stream(info);
  info.audioBytes = info.dataSize;
  // The optional code names the one codec this version holds; it is not kept.
  return true;
}

// Offsets 12 to 47, alike in versions 4 and 5.
bool ReadCommonFields(platform::File* file, StreamInfo& info) {
  if (!ReadBE32(file, info.headerSize) || !ReadBE16(file, info.flavor) || !ReadBE32(file, info.codedFrameSize) ||
      !ReadBE32(file, info.audioBytes) || !ReadBE32(file, info.extra32) || !ReadBE32(file, info.bytesPerMinute) ||
      !ReadBE16(file, info.interleaveFactor) || !ReadBE16(file, info.frameSize) || !ReadBE32(file, info.extra44)) {
    return false;
  }
  info.subPacketSize = static_cast<uint16_t>(info.extra44 >> 16);
  return true;
}

bool ReadPcmFields(platform::File* file, StreamInfo& info) {
  return ReadBE16(file, info.sampleRate) && ReadBE16(file, info.extra50) && ReadBE16(file, info.bitsPerSample) &&
         ReadBE16(file, info.channels);
}

// A four-character code stored as four bytes, kept as a text.
bool ReadFourCharacterCode(platform::File* file, char (&field)[kTextFieldSize]) {
  uint8_t bytes[4];
  if (!ReadBytes(file, bytes, sizeof bytes)) return false;
  size_t length = 0;
  while (length < 4 && bytes[length] != 0) ++length;  // a code shorter than four is zero-padded
  std::memcpy(field, bytes, length);
  field[length] = '\0';
  return true;
}

// The codec-specific data: a 32-bit length and that many bytes. Bytes beyond
// what the record holds are skipped; codecDataSize keeps the length stored,
// so that the stream can be refused as one whose setup is not held whole.
bool ReadCodecData(platform::File* file, StreamInfo& info) {
  if (!ReadBE32(file, info.codecDataSize)) return false;
  const uint32_t kept = std::min<uint32_t>(info.codecDataSize, kMaxCodecDataSize);
  if (kept != 0 && !ReadBytes(file, info.codecData, kept)) return false;
  if (info.codecDataSize > kept) {
    return platform::FileSeek(file, info.codecDataSize - kept, platform::SeekOrigin::Current);
  }
  return true;
}

// Version 5, after offset 47: six bytes not interpreted, the PCM fields, the
// interleaver and codec codes as four bytes each, four bytes of flags, then
// the codec-specific data.
bool ParseVersion5Stream(platform::File* file, StreamInfo& info) {
  uint8_t notInterpreted[6];
  if (!ReadBytes(file, notInterpreted, sizeof notInterpreted) || !ReadPcmFields(file, info)) return false;
  if (!ReadFourCharacterCode(file, info.interleaverId) || !ReadFourCharacterCode(file, info.codecName)) return false;
  uint8_t flag = 0;
  if (!ReadBE16(file, info.extraWord) || !ReadByte(file, info.extraByte) || !ReadByte(file, flag)) return false;
  return ReadCodecData(file, info);
}

}  // namespace

bool ParseRealAudioHeader(platform::File* file, StreamInfo& info, bool fileMode) {
  if (fileMode) {
    std::memset(&info, 0, sizeof info);
    info.signature = kSignatureRealAudio;
    info.headerBase = 16;
  }
  uint16_t version = 0;
  if (!ReadBE16(file, version)) return false;
  if (version == 3 && fileMode) return ParseVersion3(file, info);
  uint16_t unused = 0;
  if (!ReadBE16(file, unused)) return false;
  info.version = uint32_t{version} << 16 | unused;
  if (info.version != kRealAudioVersion4 && info.version != kRealAudioVersion5) return Refuse();
  const bool version5 = info.version == kRealAudioVersion5;
  if (!ReadLE32(file, info.formatTag)) return false;
  if (info.formatTag != (version5 ? kFormatTagRa5 : kFormatTagRa4)) return Refuse();
  if (!ReadBE32(file, info.dataSize) || !ReadBE16(file, info.headerVersion)) return false;
  if (info.headerVersion != version) return Refuse();

  if (!ReadCommonFields(file, info)) return false;
  if (version5) {
    if (!ParseVersion5Stream(file, info)) return false;
  } else {
    if (!ReadPcmFields(file, info) || !ReadText(file, info.interleaverId) || !ReadText(file, info.codecName)) {
      return false;
    }
  }
  info.bitRate = BitRateFromStoredValue(info.bytesPerMinute);
  if (!fileMode) return true;
  if (version5) return ReadFileTexts(file, info, /*withComment=*/true);
  return ReadBE16(file, info.extraWord) && ReadByte(file, info.extraByte) &&
         ReadFileTexts(file, info, /*withComment=*/false);
}

}  // namespace tonvert
