#include "formats/realmedia.h"

#include <algorithm>
#include <cstring>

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
bool ReadWideText(platform::File* file, char (&field)[kTextFieldSize], int64_t limit) {
  field[0] = '\0';
  const int64_t position = platform::FilePosition(file);
  if (position < 0 || position + 2 > limit) return true;  // the chunk holds no more texts
  uint16_t length = 0;
  if (!ReadBE16(file, length)) return false;
  if (length == 0) return true;
  const int64_t available = std::max<int64_t>(0, limit - (position + 2));
  const int64_t wanted = std::min<int64_t>(length, available);
  const size_t kept = static_cast<size_t>(std::min<int64_t>(wanted, kTextFieldSize - 1));
  if (kept == 0) return true;
  size_t delivered = 0;
  if (platform::FileRead(file, field, kept, &delivered) != platform::FileStatus::Ok || delivered == 0) {
    SetLastError(kErrReadFile);
    return false;
  }
  field[delivered] = '\0';
  if (wanted > static_cast<int64_t>(kept)) {
    platform::FileSeek(file, position + 2 + wanted, platform::SeekOrigin::Begin);
  }
  return true;
}

bool ReadContentDescription(platform::File* file, StreamInfo& info, int64_t chunkEnd) {
  return ReadWideText(file, info.title, chunkEnd) && ReadWideText(file, info.author, chunkEnd) &&
         ReadWideText(file, info.copyright, chunkEnd) && ReadWideText(file, info.comment, chunkEnd);
}

// Reads one media-properties chunk; true when it holds an accepted RealAudio
// stream, which then replaces the one in `info`. The reads are not tested one
// by one: a chunk that does not hold an accepted stream leaves `info` as it was.
bool ReadMediaProperties(platform::File* file, StreamInfo& info, int64_t chunkEnd) {
  uint16_t streamNumber = 0;
  uint32_t ignored = 0;
  uint8_t textLength = 0;
  ReadBE16(file, streamNumber);
  for (int i = 0; i < 7; ++i) ReadBE32(file, ignored);
  for (int i = 0; i < 2; ++i) {  // stream name and MIME type, not kept
    textLength = 0;
    ReadByte(file, textLength);
    platform::FileSeek(file, textLength, platform::SeekOrigin::Current);
  }
  uint32_t typeSpecificLength = 0;
  if (!ReadBE32(file, typeSpecificLength) || typeSpecificLength < 16) return false;
  const int64_t dataStart = platform::FilePosition(file);
  const int64_t dataEnd = std::min<int64_t>(dataStart + typeSpecificLength, chunkEnd);
  uint32_t tag = 0;
  if (!ReadLE32(file, tag) || tag != kSignatureRealAudio) return false;

  StreamInfo candidate = info;
  if (!ParseRealAudioHeader(file, candidate, /*fileMode=*/false)) return false;
  if (platform::FilePosition(file) > dataEnd) return false;  // the header ran past its data
  candidate.audioStream = streamNumber;
  info = candidate;
  return true;
}

// Sums the payloads of the selected stream over every DATA chunk, through
// the walk that the packet reader takes too.
uint32_t CountAudioBytes(platform::File* file, uint16_t audioStream, SourceDamage* damage,
                         const std::atomic<bool>* stop) {
  RealMediaWalk walk;
  BeginWalk(walk, file, audioStream, stop);
  WalkPacket packet;
  while (NextPacket(walk, packet)) {
  }
  if (damage != nullptr) *damage = WalkDamage(walk);
  return static_cast<uint32_t>(std::min<uint64_t>(walk.audioBytes, UINT32_MAX));
}

}  // namespace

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
  return ReadLE32(file, header.id) && ReadBE32(file, header.size) && ReadBE16(file, header.version);
}

bool SkipToNextChunk(platform::File* file, const ChunkHeader& header) {
  if (header.size < kChunkHeaderSize) return false;
  const int64_t target = header.position + header.size;
  return platform::FileSeek(file, target, platform::SeekOrigin::Begin) && platform::FilePosition(file) == target;
}

bool ParseRealMedia(platform::File* file, StreamInfo& info, SourceDamage* damage, const std::atomic<bool>* stop) {
  std::memset(&info, 0, sizeof info);
  platform::FileSeek(file, 0, platform::SeekOrigin::Begin);
  info.signature = kSignatureRealMedia;

  ChunkHeader chunk;
  ReadChunkHeader(file, chunk);
  SkipToNextChunk(file, chunk);

  bool contentSeen = false, audioFound = false;
  while (!(contentSeen && audioFound)) {
    if (!ReadChunkHeader(file, chunk)) break;
    const int64_t chunkEnd = ChunkEnd(file, chunk);
    if (chunk.id == kChunkCont) {
      if (!ReadContentDescription(file, info, chunkEnd)) return false;
      contentSeen = true;
    } else if (chunk.id == kChunkMdpr) {
      if (ReadMediaProperties(file, info, chunkEnd)) audioFound = true;
    } else if (chunk.id == kChunkData) {
      break;
    }
    if (!SkipToNextChunk(file, chunk)) break;
  }
  if (!audioFound) {
    SetLastError(kErrNoRealAudioStream);
    return false;
  }
  info.audioBytes = CountAudioBytes(file, info.audioStream, damage, stop);
  return true;
}

}  // namespace tonvert
