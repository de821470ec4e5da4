#include "formats/realmedia_walk.h"

#include <algorithm>
#include <vector>

#include "core/error_code.h"
#include "formats/field_reader.h"
#include "platform/file.h"

namespace tonvert {
namespace {

constexpr int64_t kChunkHeaderBytes = kChunkHeaderSize;
constexpr int64_t kDataHeaderBytes = 8;  // number of packets, next-chunk offset
constexpr int64_t kHeader = kPacketHeaderSize;
// The search reads the file in blocks of this size.
constexpr size_t kSearchBlockBytes = 64 * 1024;
// A chunk of many small packets of other streams still looks at the stop.
constexpr uint64_t kPacketsBetweenStopTests = 4096;
// How far a search looks on for a packet that keeps time in order, past
// the first that does not: the next packet starts within the longest packet.
constexpr int64_t kPreferredWindow = 65536;  // the longest packet
// Packets of several streams need not be in strict time order.
constexpr int64_t kTimestampSlack = 1000;
// 4 ms a byte: 2 kbit/s, below the lowest rate of any RealAudio stream.
constexpr int64_t kMaxMillisecondsPerByte = 4;

void StopIfAsked(const RealMediaWalk& walk) {
  if (walk.stop != nullptr && walk.stop->load(std::memory_order_relaxed)) RaiseError(kNoError);
}

// The header's own fields fit a packet that starts at `at` and ends by `limit`.
bool FieldsPlausible(const RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t limit) {
  return h.version <= 1 && h.length >= kHeader && at + h.length <= limit && walk.declared[h.stream];
}

// Reads the 12 header bytes at `at`; false when they are not all there.
bool ReadHeaderAt(const RealMediaWalk& walk, int64_t at, PacketHeader& header) {
  if (at + kHeader > walk.fileLength || !platform::FileSeek(walk.file, at, platform::SeekOrigin::Begin)) return false;
  size_t delivered = 0;
  uint8_t b[kHeader];
  if (platform::FileRead(walk.file, b, sizeof b, &delivered) != platform::FileStatus::Ok || delivered != sizeof b) {
    return false;
  }
  header = PacketHeaderAt(b);
  return true;
}

// A packet with this header at `at` is taken when what follows it fits too:
// the end of the packets (the limit, or the last packet of the count), or
// the room left too small for a header (the file ends there), or a header
// whose own fields are plausible. A length that is wrong almost always lands
// inside other bytes, where no such header stands.
bool FollowedPlausibly(const RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t limit,
                       uint32_t packetsLeft) {
  const int64_t end = at + h.length;
  if (end == limit || packetsLeft <= 1 || end + kHeader > limit) return true;
  PacketHeader next;
  if (!ReadHeaderAt(walk, end, next)) return false;
  return FieldsPlausible(walk, next, end, walk.fileLength);
}

bool PlausibleAt(const RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t limit) {
  return FieldsPlausible(walk, h, at, limit) && FollowedPlausibly(walk, h, at, limit, walk.packetsLeft);
}

// Whether a candidate's timestamp fits the last packet taken: not much
// earlier, and not later than the bytes between them can play at the lowest
// rate an audio stream has. A header read a byte or two off its place looks
// plausible by its other fields (its length shifted by eight bits often lands
// on another shifted header), but its timestamp is shifted too.
bool KeepsTime(const RealMediaWalk& walk, const PacketHeader& h, int64_t position) {
  if (walk.packetsFound == 0) return true;
  const int64_t step = int64_t{h.timestamp} - int64_t{walk.lastTimestamp};
  return step >= -kTimestampSlack && step <= kTimestampSlack + kMaxMillisecondsPerByte * (position - walk.lastPosition);
}

// Searches [from, limit − 12] for the first plausible packet; its position,
// or limit when there is none. Reads in blocks; a candidate's follower is
// read through the file, which is rare (two bytes must be 0 or 1 first). A
// candidate that keeps time is preferred; one that does not is taken only
// when no other turns up within kPreferredWindow bytes.
int64_t SearchForward(RealMediaWalk& walk, int64_t from, int64_t limit) {
  std::vector<uint8_t> block(kSearchBlockBytes);
  int64_t fallback = -1;
  int64_t at = from;
  while (at + kHeader <= limit) {
    StopIfAsked(walk);
    if (fallback >= 0 && at - from > kPreferredWindow) return fallback;
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(kSearchBlockBytes, limit - at));
    size_t delivered = 0;
    if (!platform::FileSeek(walk.file, at, platform::SeekOrigin::Begin) ||
        platform::FileRead(walk.file, block.data(), wanted, &delivered) != platform::FileStatus::Ok ||
        delivered < static_cast<size_t>(kHeader)) {
      break;
    }
    const size_t candidates = delivered - kHeader + 1;
    for (size_t i = 0; i < candidates; ++i) {
      if (block[i] != 0 || block[i + 1] > 1) continue;  // the version: 0 or 1
      const PacketHeader h = PacketHeaderAt(block.data() + i);
      const int64_t position = at + static_cast<int64_t>(i);
      const bool keepsTime = KeepsTime(walk, h, position);
      if (fallback >= 0 && !keepsTime) continue;
      if (!PlausibleAt(walk, h, position, limit)) continue;
      if (keepsTime) return position;
      fallback = position;
    }
    at += static_cast<int64_t>(candidates);
  }
  return fallback >= 0 ? fallback : limit;
}

void CountSkipped(RealMediaWalk& walk, int64_t from, int64_t to) {
  if (to <= from) return;
  ++walk.damage.regionsSkipped;
  ++walk.regionsInChunk;
  walk.damage.bytesSkipped += static_cast<uint64_t>(to - from);
  walk.gapPending = true;
}

// Ends the packets of the current DATA chunk; the chunk walk goes on after
// its declared end, or after its packets where they ran past it.
void EndDataChunk(RealMediaWalk& walk) {
  if (platform::FileHasFailed(walk.file)) {
    walk.ended = true;
    return;
  }
  // Packets still to come when the file ends: it was cut short, when the
  // chunk runs past the file's end too or no stretch passed over explains
  // them. All packets there and the chunk past the end: its size is wrong.
  const bool chunkPastFile = walk.declaredEnd > walk.fileLength;
  if (walk.packetsLeft > 0 && walk.nextPacket + kHeader > walk.fileLength &&
      (chunkPastFile || walk.regionsInChunk == 0)) {
    walk.damage.endsEarly = true;
  } else if (walk.packetsLeft == 0 && chunkPastFile) {
    ++walk.damage.chunksMisSized;
  }
  walk.inData = false;
  if (walk.packetLimit > walk.declaredEnd) walk.nextChunk = std::max(walk.nextChunk, walk.nextPacket);
}

// A chunk that ends before its packets when plausible packets go on past its
// end: the size is wrong, the packets are read on to the end of the file.
bool MendChunkSize(RealMediaWalk& walk, int64_t at) {
  if (walk.packetLimit >= walk.fileLength || walk.packetsLeft == 0) return false;
  PacketHeader h;
  if (!ReadHeaderAt(walk, at, h) || !PlausibleAt(walk, h, at, walk.fileLength)) return false;
  walk.packetLimit = walk.fileLength;
  ++walk.damage.chunksMisSized;
  return true;
}

// Whether the packet at `at` is taken. Its own fields must be plausible
// (past the chunk's end only when the chunk's size is wrong). When what
// follows it is not plausible, either its length is wrong or the next header
// is damaged: it is taken unless a plausible packet starts inside it.
bool Taken(RealMediaWalk& walk, const PacketHeader& h, int64_t at) {
  if (!FieldsPlausible(walk, h, at, walk.packetLimit)) {
    return at + h.length > walk.packetLimit && MendChunkSize(walk, at);
  }
  if (FollowedPlausibly(walk, h, at, walk.packetLimit, walk.packetsLeft)) return true;
  return SearchForward(walk, at + 1, walk.packetLimit) >= at + h.length;
}

// The next packet of any declared stream in the current DATA chunk; false
// when its packets end.
bool NextPacketInChunk(RealMediaWalk& walk, WalkPacket& packet) {
  // A failed read or seek ends the walk where it happened: nothing after it
  // may be taken for damage of the file.
  while (walk.packetsLeft > 0 && !platform::FileHasFailed(walk.file)) {
    if (walk.packetsFound % kPacketsBetweenStopTests == 0) StopIfAsked(walk);
    const int64_t at = walk.nextPacket;
    PacketHeader h;
    if (at + kHeader > walk.packetLimit && !MendChunkSize(walk, at)) break;
    if (!ReadHeaderAt(walk, at, h)) break;
    if (!Taken(walk, h, at)) {
      const int64_t found = SearchForward(walk, at + 1, walk.packetLimit);
      if (platform::FileHasFailed(walk.file)) break;
      CountSkipped(walk, at, found);
      walk.nextPacket = found;
      if (found + kHeader > walk.packetLimit) break;
      continue;
    }
    if (platform::FileHasFailed(walk.file)) break;
    --walk.packetsLeft;
    ++walk.packetsFound;
    walk.lastTimestamp = h.timestamp;
    walk.lastPosition = at;
    walk.nextPacket = at + h.length;
    if (h.stream != walk.selectedStream) continue;
    walk.audioBytes += PayloadSize(h);
    packet = WalkPacket{.position = at,
                        .header = h,
                        .payloadSize = PayloadSize(h),
                        .dataChunk = walk.dataChunks,
                        .afterGap = walk.gapPending};
    walk.gapPending = false;
    if (!platform::FileSeek(walk.file, at + kHeader, platform::SeekOrigin::Begin)) break;
    return true;
  }
  EndDataChunk(walk);
  return false;
}

// Reads the chunk header at nextChunk and moves nextChunk past the chunk;
// false at the end of the chain.
bool EnterNextChunk(RealMediaWalk& walk) {
  const int64_t at = walk.nextChunk;
  if (at + kChunkHeaderBytes > walk.fileLength) return false;
  if (!platform::FileSeek(walk.file, at, platform::SeekOrigin::Begin)) return false;
  ChunkHeader chunk;
  if (!ReadChunkHeader(walk.file, chunk)) return false;
  const int64_t end = ChunkEnd(walk.file, chunk);
  // A chunk smaller than its own header cannot be one: the chain ends there,
  // as it does at a size of 0 (which runs to the end of the file).
  walk.nextChunk = chunk.size < kChunkHeaderBytes ? walk.fileLength : end;
  if (chunk.id == kChunkMdpr) {
    uint16_t stream = 0;
    if (at + kChunkHeaderBytes + 2 <= walk.fileLength && ReadBE16(walk.file, stream)) walk.declared.set(stream);
  } else if (chunk.id == kChunkData) {
    uint32_t packets = 0, nextData = 0;
    if (at + kChunkHeaderBytes + kDataHeaderBytes > walk.fileLength) return true;
    if (!ReadBE32(walk.file, packets) || !ReadBE32(walk.file, nextData)) return false;
    ++walk.dataChunks;
    walk.packetsAnnounced += packets;
    walk.packetsLeft = packets;
    walk.regionsInChunk = 0;
    walk.declaredEnd = chunk.size == 0 ? walk.fileLength : end;
    walk.packetLimit = std::min(walk.declaredEnd, walk.fileLength);
    walk.nextPacket = at + kChunkHeaderBytes + kDataHeaderBytes;
    walk.inData = true;
  }
  return true;
}

}  // namespace

void BeginWalk(RealMediaWalk& walk, platform::File* file, uint16_t selectedStream, const std::atomic<bool>* stop) {
  walk = RealMediaWalk{};
  walk.file = file;
  walk.fileLength = std::max<int64_t>(0, platform::FileLength(file));
  walk.selectedStream = selectedStream;
  walk.stop = stop;
}

bool NextPacket(RealMediaWalk& walk, WalkPacket& packet) {
  while (!walk.ended) {
    if (walk.inData) {
      if (NextPacketInChunk(walk, packet)) return true;
      continue;
    }
    StopIfAsked(walk);
    if (!EnterNextChunk(walk) || platform::FileHasFailed(walk.file)) walk.ended = true;
  }
  return false;
}

SourceDamage WalkDamage(const RealMediaWalk& walk) {
  SourceDamage damage = walk.damage;
  damage.audioBytesFound = walk.audioBytes;
  damage.audioBytesAnnounced = walk.audioBytes;
  if (walk.packetsFound < walk.packetsAnnounced && walk.packetsFound > 0) {
    // The packets not found are taken to be like those found.
    const unsigned __int128 announced =
        static_cast<unsigned __int128>(walk.audioBytes) * walk.packetsAnnounced / walk.packetsFound;
    damage.audioBytesAnnounced = static_cast<uint64_t>(std::min<unsigned __int128>(announced, UINT64_MAX));
  }
  return damage;
}

}  // namespace tonvert
