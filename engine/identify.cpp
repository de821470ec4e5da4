#include "engine/identify.h"

#include <algorithm>
#include <vector>

#include "decoding/codec_binding.h"
#include "decoding/codec_facts.h"
#include "decoding/codec_modules.h"
#include "decoding/interleaver.h"
#include "decoding/stream_layout.h"
#include "formats/field_reader.h"
#include "formats/realaudio_header.h"
#include "formats/realmedia.h"
#include "platform/file.h"

namespace tonvert {

namespace {

// Where a version-4 header's texts end: after the fourth text (a length byte
// and the text) that follows the three the parser reads, when the file holds
// it; other versions end where the parse did.
int64_t HeaderTextsEnd(platform::File* file, const StreamInfo& info, int64_t parsedEnd) {
  const int64_t length = platform::FileLength(file);
  uint8_t textLength = 0;
  if (info.version != kRealAudioVersion4 || parsedEnd + 1 > length ||
      !platform::FileSeek(file, parsedEnd, platform::SeekOrigin::Begin) || ReadByte(file, textLength) != kNoError) {
    return parsedEnd;
  }
  const int64_t end = parsedEnd + 1 + textLength;
  return end <= length ? end : parsedEnd;
}

// A .ra header size is right where the audio byte count puts the data too.
// It is wrong when it puts the data inside the header just read or past the
// end of the file, or when the count puts them right after the header's
// texts and the header size elsewhere: the file's length, the count and the
// texts then agree against it. The data start where the count and the texts
// agree, else right after the header read. True when the size was wrong.
bool MendHeaderSize(platform::File* file, StreamInfo& info) {
  const int64_t headerEnd = platform::FilePosition(file);
  if (headerEnd < 0) return false;
  const int64_t length = platform::FileLength(file);
  const int64_t dataStart = int64_t{info.headerSize} + info.headerBase;
  const int64_t textsEnd = HeaderTextsEnd(file, info, headerEnd);
  const int64_t countedStart = info.audioBytes != 0 ? length - int64_t{info.audioBytes} : -1;
  if (countedStart == dataStart && dataStart >= info.headerBase) return false;
  const bool countAgrees = countedStart == textsEnd;
  const bool storedFits = dataStart >= headerEnd && dataStart <= length;
  if (storedFits && (dataStart == textsEnd || !countAgrees)) return false;
  info.headerSize = static_cast<uint32_t>((countAgrees ? textsEnd : headerEnd) - info.headerBase);
  return true;
}

int64_t RealAudioBytesPresent(platform::File* file, const StreamInfo& info) {
  const int64_t dataStart = int64_t{info.headerSize} + info.headerBase;
  return std::max<int64_t>(0, platform::FileLength(file) - dataStart);
}

// A .ra file whose header counts fewer audio bytes than follow it: the
// file's count is taken, in whole groups (a stream of variable frames finds
// its frames by their tables), so that no audio is left unread. True when
// the header was wrong.
bool TakeAudioBytesFromFile(platform::File* file, StreamInfo& info) {
  const uint64_t present = static_cast<uint64_t>(RealAudioBytesPresent(file, info));
  const uint64_t group = HasVariableFrames(info) ? 1 : uint64_t{info.interleaveFactor} * info.frameSize;
  if (group == 0 || present <= info.audioBytes) return false;
  const uint64_t whole = std::min<uint64_t>(present - present % group, UINT32_MAX);
  if (whole <= info.audioBytes) return false;
  info.audioBytes = static_cast<uint32_t>(whole);
  return true;
}

// A .ra file holds its audio after the header: it is cut short when it ends
// before a group that the header's audioBytes announces. Announced bytes
// that make no whole group are never decoded: counting them is the header's
// fault only.
SourceDamage RealAudioDamage(platform::File* file, const StreamInfo& info, bool audioBytesWrong) {
  SourceDamage damage;
  const int64_t present = RealAudioBytesPresent(file, info);
  damage.audioBytesAnnounced = info.audioBytes;
  damage.audioBytesFound = std::min<uint64_t>(info.audioBytes, static_cast<uint64_t>(present));
  const uint64_t group = HasVariableFrames(info) ? 1 : uint64_t{info.interleaveFactor} * info.frameSize;
  const bool shortOfAGroup = group == 0 ? damage.audioBytesFound < damage.audioBytesAnnounced
                                        : damage.audioBytesFound / group < damage.audioBytesAnnounced / group;
  damage.endsEarly = shortOfAGroup;
  damage.audioBytesWrong = audioBytesWrong || (!shortOfAGroup && damage.audioBytesFound < damage.audioBytesAnnounced);
  return damage;
}

// How far into the file the frames that give an AC-3 stream's format are
// looked for: past the headers, a few dozen frames.
constexpr size_t kFrameSearchBytes = 32 * 1024;

uint32_t MendFieldsFromFirstFrames(platform::File* file, StreamInfo& info) {
  const int64_t position = platform::FilePosition(file);
  std::vector<uint8_t> start(kFrameSearchBytes);
  size_t delivered = 0;
  if (!platform::FileSeek(file, 0, platform::SeekOrigin::Begin) ||
      platform::FileRead(file, start.data(), start.size(), &delivered) != platform::FileStatus::Ok) {
    return 0;
  }
  const uint32_t mended = MendFieldsTheFramesShow(info, start.data(), delivered);
  platform::FileSeek(file, position, platform::SeekOrigin::Begin);
  return mended;
}

// The parsers read the source alone: a read of theirs that failed is the source's.
Outcome OfSource(Outcome parsed) {
  if (parsed.code == kErrReadFile) parsed.side = FailedSide::Source;
  return parsed;
}

Outcome Parse(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
              RealMediaPackets* packets, bool formatOnly) {
  uint32_t signature = 0;
  if (const ErrorCode code = ReadLE32(file, signature)) return code;
  Outcome parsed;
  if (signature == kSignatureRealAudio) {
    parsed = ParseRealAudioHeader(file, info, /*fileMode=*/true);
    const bool headerSizeWrong = parsed.Done() && MendHeaderSize(file, info);
    const bool audioBytesWrong = parsed.Done() && TakeAudioBytesFromFile(file, info);
    if (parsed.Done() && damage != nullptr) {
      *damage = RealAudioDamage(file, info, audioBytesWrong);
      damage->headerSizeWrong = headerSizeWrong;
    }
  } else if (signature == kSignatureRealMedia) {
    parsed = formatOnly ? Outcome(ParseRealMediaStream(file, info)) : ParseRealMedia(file, info, damage, stop, packets);
  } else {
    return kErrNotRealAudio;
  }
  info.fileBytes = std::max<int64_t>(0, platform::FileLength(file));
  if (parsed.stopped) return parsed;
  // The parsers stop at a short field and do not test every seek: a file that
  // failed underneath them did not read as it is, whatever they concluded.
  if (platform::FileHasFailed(file)) return kErrReadFile;
  return parsed;
}

Outcome ParseFile(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
                  RealMediaPackets* packets, bool formatOnly) {
  return OfSource(Parse(file, info, damage, stop, packets, formatOnly));
}

Outcome Classify(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
                 RealMediaPackets* packets, bool formatOnly) {
  const Outcome parsed = ParseFile(file, info, damage, stop, packets, formatOnly);
  if (!parsed.Done()) return parsed;
  // A field the codec contradicts is read past, never a reason to refuse the stream.
  info.fieldsMended |= MendFieldsTheCodecFixes(info);
  if (NeedsFieldsFromFrames(info)) info.fieldsMended |= MendFieldsFromFirstFrames(file, info);
  if (damage != nullptr) damage->streamFieldsMended = info.fieldsMended;
  if (!StreamLayoutSupported(info)) return kErrUnsupportedLayout;
  return kNoError;
}

Identification Examine(const char* path, StreamInfo& info, SourceDamage* damage, bool formatOnly) {
  Identification result;
  platform::File* file = platform::FileOpenRead(path, &result.systemError);
  if (file == nullptr) {
    result.code = kErrOpenFile;
    return result;
  }
  result.code = Classify(file, info, damage, nullptr, nullptr, formatOnly).code;  // no stop: nothing asks for one
  platform::FileClose(file);
  if (result.code == kNoError && !CodecModuleAvailable(info.codecName)) {
    result.code = kErrNoCodec;
    result.missingCodec = MissingCodecName(info.codecName);
  }
  return result;
}

}  // namespace

Outcome ParseBySignature(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
                         RealMediaPackets* packets) {
  return ParseFile(file, info, damage, stop, packets, /*formatOnly=*/false);
}

Outcome ClassifySource(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
                       RealMediaPackets* packets) {
  return Classify(file, info, damage, stop, packets, /*formatOnly=*/false);
}

Identification IdentifySourceFile(const char* path, StreamInfo& info, SourceDamage* damage) {
  return Examine(path, info, damage, /*formatOnly=*/false);
}

Identification IdentifySourceFormat(const char* path, StreamInfo& info) {
  return Examine(path, info, nullptr, /*formatOnly=*/true);
}

}  // namespace tonvert
