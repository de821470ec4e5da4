#include "formats/realmedia.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <utility>
#include <vector>

#include "core/error_code.h"
#include "formats/field_reader.h"
#include "formats/realaudio_header.h"
#include "formats/realmedia_walk.h"
#include "platform/file.h"

namespace tonvert {
namespace {

// Reads a CONT text: a 16-bit length and that many bytes. The field keeps the
// first 255 bytes; the rest is skipped so that the next text is read in step.
// Nothing past `limit` (the end of the chunk) is read.
ErrorCode ReadWideText(platform::File* file, char (&field)[kTextFieldSize], int64_t limit) {
  field[0] = '\0';
  const int64_t position = platform::FilePosition(file);
  if (position < 0 || position + 2 > limit) return kNoError;  // the chunk holds no more texts
  uint16_t length = 0;
  if (const ErrorCode code = ReadBE16(file, length)) return code;
  if (length == 0) return kNoError;
  const int64_t available = std::max<int64_t>(0, limit - (position + 2));
  const int64_t wanted = std::min<int64_t>(length, available);
  const size_t kept = static_cast<size_t>(std::min<int64_t>(wanted, kTextFieldSize - 1));
  if (kept == 0) return kNoError;
  size_t delivered = 0;
  if (platform::FileRead(file, field, kept, &delivered) != platform::FileStatus::Ok || delivered == 0) {
    return kErrReadFile;
  }
  field[delivered] = '\0';
  if (wanted > static_cast<int64_t>(kept)) {
    platform::FileSeek(file, position + 2 + wanted, platform::SeekOrigin::Begin);
  }
  return kNoError;
}

ErrorCode ReadContentDescription(platform::File* file, StreamInfo& info, int64_t chunkEnd) {
  for (char(*text)[kTextFieldSize] : {&info.title, &info.author, &info.copyright, &info.comment}) {
    if (const ErrorCode code = ReadWideText(file, *text, chunkEnd)) return code;
  }
  return kNoError;
}

// Reads one media-properties chunk; true when it holds an accepted RealAudio
// stream, which then replaces the one in `info`. The reads are not tested one
// by one: a chunk that does not hold an accepted stream leaves `info` as it was.
bool ReadMediaProperties(platform::File* file, StreamInfo& info, int64_t chunkEnd, uint16_t& streamNumber) {
  streamNumber = 0;
  uint32_t ignored = 0;
  uint8_t textLength = 0;
  (void)ReadBE16(file, streamNumber);
  for (int i = 0; i < 7; ++i) (void)ReadBE32(file, ignored);
  for (int i = 0; i < 2; ++i) {  // stream name and MIME type, not kept
    textLength = 0;
    (void)ReadByte(file, textLength);
    platform::FileSeek(file, textLength, platform::SeekOrigin::Current);
  }
  uint32_t typeSpecificLength = 0;
  if (ReadBE32(file, typeSpecificLength) != kNoError || typeSpecificLength < 16) return false;
  const int64_t dataStart = platform::FilePosition(file);
  // A chunk size that ends inside the type-specific data is the size's
  // fault, not the data's: the data's own length bounds them.
  const int64_t dataEnd = std::max<int64_t>(dataStart + typeSpecificLength, chunkEnd);
  uint32_t tag = 0;
  if (ReadLE32(file, tag) != kNoError || tag != kSignatureRealAudio) return false;

  StreamInfo candidate = info;
  if (ParseRealAudioHeader(file, candidate, /*fileMode=*/false) != kNoError) return false;
  if (platform::FilePosition(file) > dataEnd) return false;  // the header ran past its data
  candidate.audioStream = streamNumber;
  info = candidate;
  return true;
}

constexpr uint32_t kChunkRmf = 0x464D522E;   // ".RMF"
constexpr uint32_t kChunkProp = 0x504F5250;  // "PROP"
constexpr uint32_t kChunkIndx = 0x58444E49;  // "INDX"
constexpr uint32_t kChunkRmmd = 0x444D4D52;  // "RMMD"
constexpr uint32_t kChunkRjmd = 0x444D4A52;  // "RJMD"
constexpr uint32_t kChunkRmje = 0x454A4D52;  // "RMJE"

// The most packets recorded for the packet reader (40 bytes each: hours of
// audio); a stream of more is walked again by the reader.
constexpr size_t kMaxRecordedPackets = size_t{1} << 20;

// An accepted audio stream of a media-properties chunk.
struct Candidate {
  StreamInfo info;
  uint64_t audioBytes = 0;
};

// Which candidate the chunk order selects: the first when a content
// description comes before any accepted stream, otherwise the last accepted
// before the description (or before the DATA chunk when there is none).
size_t SelectedByOrder(size_t accepted, size_t acceptedBeforeContent, bool contentSeen) {
  if (!contentSeen) return accepted - 1;
  return acceptedBeforeContent == 0 ? 0 : acceptedBeforeContent - 1;
}

// Interleaved streams are gathered into groups by their frame size: each
// packet of theirs holds one frame.
bool GathersFramesOfPackets(const StreamInfo& info) {
  if (info.interleaveFactor <= 1) return false;
  for (const char* id : {"Int4", "sipr", "genr"}) {
    if (std::strcmp(info.interleaverId, id) == 0) return true;
  }
  return false;
}

// The size and keyframe flag of a stream's first packets.
struct FirstPacket {
  uint16_t payloadSize;
  bool groupStart;  // the keyframe flag: the first packet of an interleaving group
};

// Up to `count` first packets of `stream` in the DATA chunk at `dataChunk`
// (its packet count and next-chunk fields, then packets), read in a row; the
// run ends at the first header that is no packet's.
std::vector<FirstPacket> FirstPacketsOf(platform::File* file, int64_t dataChunk, uint16_t stream, size_t count) {
  std::vector<FirstPacket> packets;
  int64_t at = dataChunk + kChunkHeaderSize + 8;
  for (size_t read = 0; read < 4 * count && packets.size() < count; ++read) {
    uint8_t b[kPacketHeaderSize];
    if (!platform::FileSeek(file, at, platform::SeekOrigin::Begin) || ReadBytes(file, b, sizeof b) != kNoError) break;
    const PacketHeader packet = PacketHeaderAt(b);
    if (packet.length <= kPacketHeaderSize) break;
    at += packet.length;
    if (packet.stream == stream) packets.push_back({PayloadSize(packet), StartsGroup(packet)});
  }
  return packets;
}

// How many first packets must agree on their size to prove it, and how many
// whole groups on their length.
constexpr size_t kPacketsThatProveAFrame = 6;
constexpr size_t kGroupsThatProveAFactor = 2;

// The payload size of the first kPacketsThatProveAFrame packets when they
// all have it; 0 otherwise.
uint16_t CommonPayloadSize(const std::vector<FirstPacket>& packets) {
  if (packets.size() < kPacketsThatProveAFrame) return 0;
  for (size_t i = 1; i < kPacketsThatProveAFrame; ++i) {
    if (packets[i].payloadSize != packets[0].payloadSize) return 0;
  }
  return packets[0].payloadSize;
}

// The packets a group holds, from the first packet on, when the keyframe
// flags start kGroupsThatProveAFactor groups of one length in a row; 0
// otherwise.
uint16_t CommonGroupLength(const std::vector<FirstPacket>& packets) {
  if (packets.empty() || !packets[0].groupStart) return 0;
  size_t length = 0, groups = 0, last = 0;
  for (size_t i = 1; i < packets.size() && groups < kGroupsThatProveAFactor; ++i) {
    if (!packets[i].groupStart) continue;
    if (groups != 0 && i - last != length) return 0;
    length = i - last;
    last = i;
    ++groups;
  }
  return groups == kGroupsThatProveAFactor && length > 1 ? static_cast<uint16_t>(length) : 0;
}

// An interleaved stream whose frame size is not the size that its packets
// all have, or whose interleave factor does not divide the number of packets
// its groups hold (a factor that does might see only some groups flagged):
// the packets' figures are taken.
void TakeGroupFiguresFromPackets(platform::File* file, int64_t dataChunk, StreamInfo& info) {
  if (dataChunk < 0 || !GathersFramesOfPackets(info)) return;
  // Enough packets for the first groups of up to 64 packets.
  constexpr size_t kPacketsRead = 64 * (kGroupsThatProveAFactor + 1);
  static_assert(kPacketsRead >= kPacketsThatProveAFrame);
  const std::vector<FirstPacket> packets = FirstPacketsOf(file, dataChunk, info.audioStream, kPacketsRead);
  const uint16_t size = CommonPayloadSize(packets);
  if (size != 0 && size != info.frameSize) {
    info.frameSize = size;
    info.fieldsMended |= kMendedFrameSize;
  }
  const uint16_t groupLength = CommonGroupLength(packets);
  if (groupLength != 0 && groupLength % info.interleaveFactor != 0) {
    info.interleaveFactor = groupLength;
    info.fieldsMended |= kMendedInterleaveFactor;
  }
}

}  // namespace

namespace {

bool KnownId(uint32_t id) {
  for (uint32_t known :
       {kChunkRmf, kChunkProp, kChunkCont, kChunkMdpr, kChunkData, kChunkIndx, kChunkRmmd, kChunkRjmd, kChunkRmje}) {
    if (id == known) return true;
  }
  return false;
}

// A chunk of a known kind: its id, and a size that fits the file (a DATA
// chunk's may run past its end, or be 0, to the end).
bool KnownChunk(uint32_t id, uint32_t size, int64_t position, int64_t fileLength) {
  if (!KnownId(id) || (id == kChunkRmf && position != 0)) return false;
  if (id == kChunkData) return size == 0 || size >= kChunkHeaderSize + 8;
  return size >= kChunkHeaderSize && position + int64_t{size} <= fileLength;
}

bool IdCharacter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// How far a chunk is looked for when a size led nowhere: the chunks before
// the packets are small.
constexpr int64_t kChunkSearchBytes = 256 * 1024;

}  // namespace

bool PlausibleChunk(uint32_t id, uint32_t size, int64_t position, int64_t fileLength) {
  // A known kind's own size is its reader's business.
  if (KnownId(id)) return id != kChunkRmf || position == 0;
  // A kind this reader does not know, skipped by its size as long as it looks like a chunk.
  for (int shift = 0; shift < 32; shift += 8) {
    if (!IdCharacter(static_cast<uint8_t>(id >> shift))) return false;
  }
  return size < kChunkHeaderSize || position + int64_t{size} <= fileLength;
}

int64_t FindChunk(platform::File* file, int64_t from) {
  const int64_t length = platform::FileLength(file);
  constexpr size_t kBlock = 64 * 1024;
  std::vector<uint8_t> block(kBlock);
  from = std::max<int64_t>(from, 0);
  for (int64_t at = from; at + int64_t{kChunkHeaderSize} <= length && at - from < kChunkSearchBytes;) {
    size_t delivered = 0;
    if (!platform::FileSeek(file, at, platform::SeekOrigin::Begin) ||
        platform::FileRead(file, block.data(), kBlock, &delivered) != platform::FileStatus::Ok ||
        delivered < kChunkHeaderSize) {
      return -1;
    }
    for (size_t i = 0; i + kChunkHeaderSize <= delivered; ++i) {
      if (KnownChunk(LE32At(&block[i]), BE32At(&block[i + 4]), at + int64_t(i), length)) return at + int64_t(i);
    }
    at += int64_t(delivered - kChunkHeaderSize + 1);
  }
  return -1;
}

int64_t NextChunkPosition(platform::File* file, const ChunkHeader& chunk, int64_t searchFrom, bool* readPast) {
  const int64_t length = platform::FileLength(file);
  // A size smaller than a chunk header ends the chain, as it does for other readers.
  if (chunk.size < kChunkHeaderSize) return -1;
  {
    const int64_t next = chunk.position + chunk.size;
    if (next <= length && next + int64_t{kChunkHeaderSize} > length) return next;  // the file ends there
    uint8_t b[kChunkHeaderSize];
    size_t delivered = 0;
    if (platform::FileSeek(file, next, platform::SeekOrigin::Begin) &&
        platform::FileRead(file, b, sizeof b, &delivered) == platform::FileStatus::Ok && delivered == sizeof b &&
        PlausibleChunk(LE32At(b), BE32At(b + 4), next, length)) {
      return next;
    }
  }
  const int64_t found = FindChunk(file, std::max(searchFrom, chunk.position + int64_t{kChunkHeaderSize}));
  if (found >= 0 && readPast != nullptr) *readPast = true;
  return found;
}

int64_t ChunkEnd(platform::File* file, const ChunkHeader& header) {
  if (header.size == 0) return platform::FileLength(file);
  return header.position + header.size;
}

PacketHeader PacketHeaderAt(const uint8_t* b) {
  return PacketHeader{.version = BE16At(b),
                      .length = BE16At(b + 2),
                      .stream = BE16At(b + 4),
                      .timestamp = BE32At(b + 6),
                      .group = b[10],
                      .flags = b[11]};
}

uint16_t PayloadSize(const PacketHeader& packet) { return static_cast<uint16_t>(packet.length - kPacketHeaderSize); }

bool ReadChunkHeader(platform::File* file, ChunkHeader& header) {
  header = ChunkHeader{.id = 0, .size = 0, .version = 0, .position = 0};
  const int64_t position = platform::FilePosition(file);
  const int64_t length = platform::FileLength(file);
  if (position < 0 || length < 0 || position >= length - 1) return false;
  header.position = position;
  return ReadLE32(file, header.id) == kNoError && ReadBE32(file, header.size) == kNoError &&
         ReadBE16(file, header.version) == kNoError;
}

bool SkipToNextChunk(platform::File* file, const ChunkHeader& header) {
  if (header.size < kChunkHeaderSize) return false;
  const int64_t target = header.position + header.size;
  return platform::FileSeek(file, target, platform::SeekOrigin::Begin) && platform::FilePosition(file) == target;
}

namespace {

Outcome ParseRealMediaFile(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
                           RealMediaPackets* packets, bool walkForOneStream) {
  std::memset(&info, 0, sizeof info);
  platform::FileSeek(file, 0, platform::SeekOrigin::Begin);
  info.signature = kSignatureRealMedia;

  // The description walk reads every chunk before the first DATA chunk, so
  // that every accepted audio stream is known; which one the chunk order
  // selects is decided as if it had stopped where content and audio were
  // both seen, and the texts are those read by then.
  std::vector<Candidate> candidates;
  std::bitset<65536> declared;
  size_t acceptedBeforeContent = 0;
  bool contentSeen = false;
  uint32_t chunksReadPast = 0;
  int64_t dataChunk = -1;
  ChunkHeader chunk;
  ReadChunkHeader(file, chunk);
  for (bool first = true;; first = false) {
    int64_t searchFrom = chunk.position + int64_t{kChunkHeaderSize};
    if (!first) {
      const int64_t chunkEnd = ChunkEnd(file, chunk);
      if (chunk.id == kChunkCont && !(contentSeen && !candidates.empty())) {
        if (const ErrorCode code = ReadContentDescription(file, info, chunkEnd)) return code;
        if (!contentSeen) acceptedBeforeContent = candidates.size();
        contentSeen = true;
        searchFrom = platform::FilePosition(file);
      } else if (chunk.id == kChunkMdpr) {
        StreamInfo candidate = info;
        uint16_t stream = 0;
        const bool accepted = ReadMediaProperties(file, candidate, chunkEnd, stream);
        declared.set(stream);
        if (accepted) candidates.push_back(Candidate{.info = candidate});
        searchFrom = std::max(searchFrom, platform::FilePosition(file));
      } else if (chunk.id == kChunkData) {
        dataChunk = chunk.position;
        break;
      }
    }
    bool readPast = false;
    const int64_t next = NextChunkPosition(file, chunk, searchFrom, &readPast);
    if (readPast) ++chunksReadPast;
    if (next < 0 || !platform::FileSeek(file, next, platform::SeekOrigin::Begin) || !ReadChunkHeader(file, chunk))
      break;
  }
  if (candidates.empty()) return kErrNoRealAudioStream;
  const size_t byOrder = SelectedByOrder(candidates.size(), acceptedBeforeContent, contentSeen);
  // The texts are the description's, whichever candidate is taken.
  const auto withTexts = [&info](StreamInfo stream) {
    std::memcpy(stream.title, info.title, sizeof info.title);
    std::memcpy(stream.author, info.author, sizeof info.author);
    std::memcpy(stream.copyright, info.copyright, sizeof info.copyright);
    std::memcpy(stream.comment, info.comment, sizeof info.comment);
    return stream;
  };

  if (!walkForOneStream && candidates.size() == 1) {
    info = withTexts(candidates.front().info);
    TakeGroupFiguresFromPackets(file, dataChunk, info);
    return kNoError;
  }
  RealMediaWalk walk;
  const uint16_t preferred = candidates[byOrder].info.audioStream;
  if (dataChunk >= 0) {
    BeginWalkAt(walk, file, dataChunk, declared, preferred, stop);
  } else {
    BeginWalk(walk, file, preferred, stop);
    walk.ended = true;  // no DATA chunk: no packets
  }
  std::vector<WalkPacket> recorded;
  if (packets != nullptr) {
    walk.record = &recorded;
    walk.recordLimit = kMaxRecordedPackets;
  }
  for (const Candidate& c : candidates) {
    if (c.info.audioStream == preferred) continue;
    walk.otherStreams.push_back(c.info.audioStream);
    walk.otherBytes.push_back(0);
  }
  WalkToEnd(walk);
  if (walk.stopped) return Outcome::Stop();

  // The stream chosen holds packets where any does.
  uint16_t chosen = preferred;
  uint64_t chosenBytes = walk.audioBytes;
  for (size_t i = 0; chosenBytes == 0 && i < walk.otherStreams.size(); ++i) {
    if (walk.otherBytes[i] != 0) {
      chosen = walk.otherStreams[i];
      chosenBytes = walk.otherBytes[i];
    }
  }
  size_t chosenIndex = byOrder;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].info.audioStream == chosen) {
      chosenIndex = i;
      if (i == byOrder) break;
    }
  }
  info = withTexts(candidates[chosenIndex].info);
  TakeGroupFiguresFromPackets(file, dataChunk, info);
  walk.audioBytes = chosenBytes;
  info.audioBytes = static_cast<uint32_t>(std::min<uint64_t>(chosenBytes, UINT32_MAX));
  if (damage != nullptr) {
    *damage = WalkDamage(walk);
    damage->chunksReadPast += chunksReadPast;
  }
  if (packets != nullptr) {
    packets->complete = !walk.recordFull;
    packets->endsEarly = walk.damage.endsEarly;
    packets->packets.clear();
    if (walk.otherStreams.empty()) {
      packets->packets = std::move(recorded);  // the walk marked the gaps of this one stream
      return kNoError;
    }
    uint32_t gaps = 0;
    for (const WalkPacket& packet : recorded) {
      if (packet.header.stream != chosen) continue;
      WalkPacket kept = packet;
      kept.afterGap = packet.gapsBefore != gaps;
      gaps = packet.gapsBefore;
      packets->packets.push_back(kept);
    }
  }
  return kNoError;
}

}  // namespace

Outcome ParseRealMedia(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop,
                       RealMediaPackets* packets) {
  return ParseRealMediaFile(file, info, damage, stop, packets, /*walkForOneStream=*/true);
}

ErrorCode ParseRealMediaStream(platform::File* file, StreamInfo& info) {
  return ParseRealMediaFile(file, info, nullptr, nullptr, nullptr, /*walkForOneStream=*/false).code;
}

}  // namespace tonvert
