#include "engine/identify.h"

#include <algorithm>

#include "core/conversion_state.h"
#include "decoding/codec_binding.h"
#include "decoding/codec_modules.h"
#include "decoding/interleaver.h"
#include "decoding/stream_layout.h"
#include "formats/field_reader.h"
#include "formats/realaudio_header.h"
#include "formats/realmedia.h"
#include "platform/file.h"

namespace tonvert {

namespace {

// A .ra header size that puts the data inside the header just read, or past
// the end of the file, is wrong: the data follow the header. True when it was.
bool MendHeaderSize(platform::File* file, StreamInfo& info) {
  const int64_t headerEnd = platform::FilePosition(file);
  const int64_t dataStart = int64_t{info.headerSize} + info.headerBase;
  if (headerEnd < 0 || (dataStart >= headerEnd && dataStart <= platform::FileLength(file))) return false;
  info.headerSize = static_cast<uint32_t>(headerEnd - info.headerBase);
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
  const bool shortOfAGroup =
      group == 0 ? damage.audioBytesFound < damage.audioBytesAnnounced
                 : damage.audioBytesFound / group < damage.audioBytesAnnounced / group;
  damage.endsEarly = shortOfAGroup;
  damage.audioBytesWrong = audioBytesWrong || (!shortOfAGroup && damage.audioBytesFound < damage.audioBytesAnnounced);
  return damage;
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

// The result, and the front ends' window on it: an accepted file leaves
// lastError as it was.
Identification Identify(const char* path, StreamInfo& info, SourceDamage* damage, bool formatOnly) {
  Identification result = Examine(path, info, damage, formatOnly);
  ConversionState& state = State();
  if (!result) state.lastError = result.code;
  state.missingCodec = result.missingCodec;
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
  return Identify(path, info, damage, /*formatOnly=*/false);
}

Identification IdentifySourceFormat(const char* path, StreamInfo& info) { return Identify(path, info, nullptr, /*formatOnly=*/true); }

}  // namespace tonvert
