#include "formats/realaudio_header.h"

#include <algorithm>
#include <cstring>

#include "core/error_code.h"
#include "formats/field_reader.h"
#include "platform/file.h"

namespace tonvert {
namespace {

// Field reads in a row: true while each succeeds (a failure is kErrReadFile).
bool Got(ErrorCode code) { return code == kNoError; }

ErrorCode ReadFailure(bool read) { return read ? kNoError : kErrReadFile; }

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
ErrorCode ReadFileTexts(platform::File* file, StreamInfo& info, bool withComment) {
  return ReadFailure(Got(ReadText(file, info.title)) && Got(ReadText(file, info.author)) &&
                     Got(ReadText(file, info.copyright)) && (!withComment || Got(ReadText(file, info.comment))));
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
ErrorCode ParseVersion3(platform::File* file, StreamInfo& info) {
  uint16_t headerSize = 0;
  if (const ErrorCode code = ReadBE16(file, headerSize)) return code;
  if (headerSize < kVersion3MinimumHeaderSize) return kErrNotRealAudio;
  info.version = kRealAudioVersion3;
  info.headerVersion = 3;
  info.headerSize = headerSize;
  info.headerBase = 8;
  uint8_t notInterpreted[10];
  if (!Got(ReadBytes(file, notInterpreted, sizeof notInterpreted)) || !Got(ReadBE32(file, info.dataSize))) {
    return kErrReadFile;
  }
  if (const ErrorCode code = ReadFileTexts(file, info, /*withComment=*/true)) return code;
  DescribeVersion3Stream(info);
  info.audioBytes = info.dataSize;
  // The optional code names the one codec this version holds; it is not kept.
  return kNoError;
}

// Offsets 12 to 47, alike in versions 4 and 5.
ErrorCode ReadCommonFields(platform::File* file, StreamInfo& info) {
  if (!Got(ReadBE32(file, info.headerSize)) || !Got(ReadBE16(file, info.flavor)) ||
      !Got(ReadBE32(file, info.codedFrameSize)) || !Got(ReadBE32(file, info.audioBytes)) ||
      !Got(ReadBE32(file, info.extra32)) || !Got(ReadBE32(file, info.bytesPerMinute)) ||
      !Got(ReadBE16(file, info.interleaveFactor)) || !Got(ReadBE16(file, info.frameSize)) ||
      !Got(ReadBE32(file, info.extra44))) {
    return kErrReadFile;
  }
  info.subPacketSize = static_cast<uint16_t>(info.extra44 >> 16);
  return kNoError;
}

ErrorCode ReadPcmFields(platform::File* file, StreamInfo& info) {
  return ReadFailure(Got(ReadBE16(file, info.sampleRate)) && Got(ReadBE16(file, info.extra50)) &&
                     Got(ReadBE16(file, info.bitsPerSample)) && Got(ReadBE16(file, info.channels)));
}

// A four-character code stored as four bytes, kept as a text.
ErrorCode ReadFourCharacterCode(platform::File* file, char (&field)[kTextFieldSize]) {
  uint8_t bytes[4];
  if (const ErrorCode code = ReadBytes(file, bytes, sizeof bytes)) return code;
  size_t length = 0;
  while (length < 4 && bytes[length] != 0) ++length;  // a code shorter than four is zero-padded
  std::memcpy(field, bytes, length);
  field[length] = '\0';
  return kNoError;
}

// The codec-specific data: a 32-bit length and that many bytes. Bytes beyond
// what the record holds are skipped; codecDataSize keeps the length stored,
// so that the stream can be refused as one whose setup is not held whole.
ErrorCode ReadCodecData(platform::File* file, StreamInfo& info) {
  if (const ErrorCode code = ReadBE32(file, info.codecDataSize)) return code;
  const uint32_t kept = std::min<uint32_t>(info.codecDataSize, kMaxCodecDataSize);
  if (kept != 0) {
    if (const ErrorCode code = ReadBytes(file, info.codecData, kept)) return code;
  }
  if (info.codecDataSize > kept) {
    return ReadFailure(platform::FileSeek(file, info.codecDataSize - kept, platform::SeekOrigin::Current));
  }
  return kNoError;
}

// Version 5, after offset 47: six bytes not interpreted, the PCM fields, the
// interleaver and codec codes as four bytes each, four bytes of flags, then
// the codec-specific data.
ErrorCode ParseVersion5Stream(platform::File* file, StreamInfo& info) {
  uint8_t notInterpreted[6];
  uint8_t flag = 0;
  if (!Got(ReadBytes(file, notInterpreted, sizeof notInterpreted)) || !Got(ReadPcmFields(file, info)) ||
      !Got(ReadFourCharacterCode(file, info.interleaverId)) || !Got(ReadFourCharacterCode(file, info.codecName)) ||
      !Got(ReadBE16(file, info.extraWord)) || !Got(ReadByte(file, info.extraByte)) || !Got(ReadByte(file, flag))) {
    return kErrReadFile;
  }
  return ReadCodecData(file, info);
}

// The version is stored three times: the 16-bit version, the format tag
// (".ra4" or ".ra5") and the second version. One of them may be damaged: the
// version two of them agree on is the header's; 0 when none is.
uint16_t AgreedVersion(uint16_t version, uint32_t formatTag, uint16_t headerVersion) {
  const uint16_t tagVersion = formatTag == kFormatTagRa4 ? 4 : formatTag == kFormatTagRa5 ? 5 : 0;
  for (const uint16_t candidate : {uint16_t{4}, uint16_t{5}}) {
    if ((version == candidate) + (tagVersion == candidate) + (headerVersion == candidate) >= 2) return candidate;
  }
  return 0;
}

// After the 16-bit version: two zero bytes, the format tag, the data size and
// the second version.
ErrorCode ReadVersionFields(platform::File* file, StreamInfo& info, uint16_t& unused) {
  return ReadFailure(Got(ReadBE16(file, unused)) && Got(ReadLE32(file, info.formatTag)) &&
                     Got(ReadBE32(file, info.dataSize)) && Got(ReadBE16(file, info.headerVersion)));
}

// Versions 4 and 5 after the second version: the stream's fields and, in
// file mode, the texts.
ErrorCode ParseAfterVersionFields(platform::File* file, StreamInfo& info, bool version5, bool fileMode) {
  if (const ErrorCode code = ReadCommonFields(file, info)) return code;
  if (version5) {
    if (const ErrorCode code = ParseVersion5Stream(file, info)) return code;
  } else if (!Got(ReadPcmFields(file, info)) || !Got(ReadText(file, info.interleaverId)) ||
             !Got(ReadText(file, info.codecName))) {
    return kErrReadFile;
  }
  info.bitRate = BitRateFromStoredValue(info.bytesPerMinute);
  if (!fileMode) return kNoError;
  if (version5) return ReadFileTexts(file, info, /*withComment=*/true);
  if (!Got(ReadBE16(file, info.extraWord)) || !Got(ReadByte(file, info.extraByte))) return kErrReadFile;
  return ReadFileTexts(file, info, /*withComment=*/false);
}

}  // namespace

ErrorCode ParseRealAudioHeader(platform::File* file, StreamInfo& info, bool fileMode) {
  if (fileMode) {
    std::memset(&info, 0, sizeof info);
    info.signature = kSignatureRealAudio;
    info.headerBase = 16;
  }
  uint16_t version = 0;
  if (const ErrorCode code = ReadBE16(file, version)) return code;
  const int64_t afterVersion = platform::FilePosition(file);
  uint16_t unused = 0;
  const ErrorCode read = ReadVersionFields(file, info, unused);
  const bool fieldsRead = read == kNoError && unused == 0;
  const uint16_t agreed = fieldsRead ? AgreedVersion(version, info.formatTag, info.headerVersion) : 0;
  if (agreed == 0) {
    // A version-3 header holds none of those fields.
    if (version == 3 && fileMode && platform::FileSeek(file, afterVersion, platform::SeekOrigin::Begin)) {
      return ParseVersion3(file, info);
    }
    return read != kNoError && (version == 4 || version == 5) ? read : kErrNotRealAudio;
  }
  const bool version5 = agreed == 5;
  const uint32_t agreedTag = version5 ? kFormatTagRa5 : kFormatTagRa4;
  if (version != agreed || info.headerVersion != agreed || info.formatTag != agreedTag) {
    info.fieldsMended |= kMendedVersion;
  }
  info.version = version5 ? kRealAudioVersion5 : kRealAudioVersion4;
  info.headerVersion = agreed;
  info.formatTag = agreedTag;

  const ErrorCode code = ParseAfterVersionFields(file, info, version5, fileMode);
  if ((info.fieldsMended & kMendedVersion) == 0) return code;
  // A version read past is borne out by the rest only: a header read whole in
  // that version's layout, naming a four-character interleaver and codec.
  const bool namesHold = std::strlen(info.interleaverId) == 4 && std::strlen(info.codecName) == 4;
  return code == kNoError && namesHold ? kNoError : kErrNotRealAudio;
}

}  // namespace tonvert
