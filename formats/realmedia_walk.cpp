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
constexpr size_t kSearchBlockBytes = 256 * 1024;
// A chunk of many small packets of other streams still looks at the stop.
constexpr uint64_t kPacketsBetweenStopTests = 4096;
// How far a search looks on for a packet that keeps time in order, past
// the first that does not: the next packet starts within the longest packet.
constexpr int64_t kPreferredWindow = 65536;  // the longest packet
// Packets of several streams need not be in strict time order.
constexpr int64_t kTimestampSlack = 1000;
// 4 ms a byte: 2 kbit/s, below the lowest rate of any RealAudio stream.
constexpr int64_t kMaxMillisecondsPerByte = 4;

// True, with the walk ended as stopped, once a stop is asked for.
bool Stopped(RealMediaWalk& walk) {
  if (walk.stop == nullptr || !walk.stop->load(std::memory_order_relaxed)) return false;
  walk.stopped = walk.ended = true;
  return true;
}

// The header's own fields fit a packet that starts at `at` and ends by `limit`.
bool FieldsPlausible(const RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t limit) {
  return h.version <= 1 && h.length >= kHeader && at + h.length <= limit && walk.declared[h.stream];
}

// Reads the 12 header bytes at `at`; false when they are not all there.
bool ReadHeaderAt(RealMediaWalk& walk, int64_t at, PacketHeader& header) {
  uint8_t b[kHeader];
  if (at + kHeader > walk.fileLength || !CopyAt(walk.window, at, b, sizeof b)) return false;
  header = PacketHeaderAt(b);
  return true;
}

// A packet with this header at `at` is taken when what follows it fits too:
// the end of the packets (the limit, or the last packet of the count), or
// the room left too small for a header (the file ends there), or a header
// whose own fields are plausible. A length that is wrong almost always lands
// inside other bytes, where no such header stands.
bool FollowedPlausibly(RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t limit,
                       uint32_t packetsLeft) {
  const int64_t end = at + h.length;
  if (end == limit || packetsLeft <= 1 || end + kHeader > limit) return true;
  PacketHeader next;
  if (!ReadHeaderAt(walk, end, next)) return false;
  return FieldsPlausible(walk, next, end, walk.fileLength);
}

bool PlausibleAt(RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t limit) {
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
int64_t SearchUncached(RealMediaWalk& walk, int64_t from, int64_t limit) {
  int64_t fallback = -1;
  int64_t at = from;
  while (at + kHeader <= limit) {
    if (Stopped(walk)) return limit;
    if (fallback >= 0 && at - from > kPreferredWindow) return fallback;
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(kSearchBlockBytes, limit - at));
    const uint8_t* block = nullptr;
    const size_t delivered = BytesAt(walk.window, at, wanted, &block);
    if (delivered < static_cast<size_t>(kHeader)) break;
    const size_t candidates = delivered - kHeader + 1;
    for (size_t i = 0; i < candidates; ++i) {
      if (block[i] != 0) continue;  // the version: 0 or 1
      if (block[i + 1] == 0 && block[i + 2] == 0 && block[i + 3] == 0) {
        // In a run of zeros no header starts before the last three: its length would be 0.
        const size_t nonZero = i + 4 + FirstNonZero(block + i + 4, delivered - i - 4);
        i = nonZero - 4;
        continue;
      }
      if (block[i + 1] > 1) continue;
      const PacketHeader h = PacketHeaderAt(block + i);
      const int64_t position = at + static_cast<int64_t>(i);
      const bool keepsTime = KeepsTime(walk, h, position);
      if (fallback >= 0 && !keepsTime) continue;
      const bool plausible = PlausibleAt(walk, h, position, limit);
      // The look at the next header may have moved the window's bytes.
      BytesAt(walk.window, at, delivered, &block);
      if (!plausible) continue;
      if (keepsTime) return position;
      fallback = position;
    }
    at += static_cast<int64_t>(candidates);
  }
  return fallback >= 0 ? fallback : limit;
}

// The walk searches the same stretch twice when a packet whose follower is
// not plausible turns out not to be taken: the second search is the first's.
int64_t SearchForward(RealMediaWalk& walk, int64_t from, int64_t limit) {
  if (from != walk.searchFrom || limit != walk.searchLimit) {
    walk.searchFound = SearchUncached(walk, from, limit);
    walk.searchFrom = from;
    walk.searchLimit = limit;
  }
  return walk.searchFound;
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
  } else {
    if (walk.packetsLeft == 0 && chunkPastFile) ++walk.damage.dataSizesPastEnd;
    // A count that says more packets than the chunk holds, nothing lost
    // between them, or fewer than it holds.
    if ((walk.packetsLeft > 0 && walk.regionsInChunk == 0) || walk.countExceeded) ++walk.damage.packetCountsWrong;
  }
  walk.inData = false;
  if (walk.packetLimit > walk.declaredEnd) walk.nextChunk = std::max(walk.nextChunk, walk.nextPacket);
  walk.chunkSearchFrom = std::max(walk.chunkSearchFrom, walk.nextPacket);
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

// Past its count, a DATA chunk still holds a packet where a plausible one
// stands inside it and keeps time: the count is wrong.
bool PacketPastCount(RealMediaWalk& walk, int64_t at) {
  PacketHeader h;
  if (at + kHeader > walk.packetLimit || !ReadHeaderAt(walk, at, h)) return false;
  if (!FieldsPlausible(walk, h, at, walk.packetLimit) || !KeepsTime(walk, h, at)) return false;
  if (!FollowedPlausibly(walk, h, at, walk.packetLimit, 2)) return false;
  walk.countExceeded = true;
  walk.packetsLeft = 1;
  return true;
}

// Counts a taken packet of a stream other than the selected one, and
// records it when the walk records.
void NoteOtherStream(RealMediaWalk& walk, const PacketHeader& h) {
  for (size_t i = 0; i < walk.otherStreams.size(); ++i) {
    if (walk.otherStreams[i] == h.stream) walk.otherBytes[i] += PayloadSize(h);
  }
}

bool Recorded(const RealMediaWalk& walk, uint16_t stream) {
  return stream == walk.selectedStream ||
         std::find(walk.otherStreams.begin(), walk.otherStreams.end(), stream) != walk.otherStreams.end();
}

void Record(RealMediaWalk& walk, const WalkPacket& packet) {
  if (walk.record == nullptr) return;
  if (walk.record->size() >= walk.recordLimit) {
    walk.recordFull = true;
    return;
  }
  walk.record->push_back(packet);
}

// The next packet of any declared stream in the current DATA chunk; false
// when its packets end. Packets of the other streams are counted, not returned.
bool NextPacketInChunk(RealMediaWalk& walk, WalkPacket& packet) {
  // A failed read or seek ends the walk where it happened: nothing after it
  // may be taken for damage of the file.
  while ((walk.packetsLeft > 0 || PacketPastCount(walk, walk.nextPacket)) && !platform::FileHasFailed(walk.file)) {
    if (walk.packetsFound % kPacketsBetweenStopTests == 0 && Stopped(walk)) return false;
    const int64_t at = walk.nextPacket;
    PacketHeader h;
    if (at + kHeader > walk.packetLimit && !MendChunkSize(walk, at)) break;
    if (!ReadHeaderAt(walk, at, h)) break;
    if (!Taken(walk, h, at)) {
      const int64_t found = SearchForward(walk, at + 1, walk.packetLimit);
      if (walk.stopped) return false;
      if (platform::FileHasFailed(walk.file)) break;
      CountSkipped(walk, at, found);
      walk.nextPacket = found;
      if (found + kHeader > walk.packetLimit) break;
      continue;
    }
    if (walk.stopped) return false;  // the search that took it was cut short
    if (platform::FileHasFailed(walk.file)) break;
    --walk.packetsLeft;
    ++walk.packetsFound;
    walk.lastTimestamp = h.timestamp;
    walk.lastPosition = at;
    walk.nextPacket = at + h.length;
    walk.searchFrom = -1;  // what a search finds depends on the packets taken
    if (!Recorded(walk, h.stream)) continue;
    const WalkPacket taken{.position = at,
                           .header = h,
                           .payloadSize = PayloadSize(h),
                           .dataChunk = walk.dataChunks,
                           .afterGap = walk.gapPending,
                           .gapsBefore = walk.damage.regionsSkipped};
    Record(walk, taken);
    if (h.stream != walk.selectedStream) {
      NoteOtherStream(walk, h);
      continue;
    }
    walk.audioBytes += PayloadSize(h);
    packet = taken;
    walk.gapPending = false;
    return true;
  }
  EndDataChunk(walk);
  return false;
}

// Reads the chunk header at nextChunk and moves nextChunk past the chunk;
// false at the end of the chain. A chunk that does not stand where the one
// before it ends (its size was wrong) is found by its id.
bool EnterNextChunk(RealMediaWalk& walk) {
  int64_t at = walk.nextChunk;
  if (at + kChunkHeaderBytes > walk.fileLength) return false;
  uint8_t b[kChunkHeaderBytes + kDataHeaderBytes] = {};
  if (!CopyAt(walk.window, at, b, kChunkHeaderBytes)) return false;
  if (!PlausibleChunk(LE32At(b), BE32At(b + 4), at, walk.fileLength) && BE32At(b + 4) >= kChunkHeaderBytes) {
    const int64_t found = FindChunk(walk.file, walk.chunkSearchFrom);
    if (found < 0) return false;
    if (found != at) ++walk.damage.chunksReadPast;
    at = found;
    if (!CopyAt(walk.window, at, b, kChunkHeaderBytes)) return false;
  }
  const ChunkHeader chunk{.id = LE32At(b), .size = BE32At(b + 4), .version = BE16At(b + 8), .position = at};
  const int64_t end = chunk.size == 0 ? walk.fileLength : at + chunk.size;
  // A chunk smaller than its own header cannot be one: the chain ends there,
  // as it does at a size of 0 (which runs to the end of the file).
  walk.nextChunk = chunk.size < kChunkHeaderBytes ? walk.fileLength : end;
  walk.chunkSearchFrom = at + kChunkHeaderBytes;
  if (chunk.id == kChunkMdpr) {
    uint8_t stream[2];
    if (CopyAt(walk.window, at + kChunkHeaderBytes, stream, 2)) walk.declared.set(BE16At(stream));
  } else if (chunk.id == kChunkData) {
    if (at + kChunkHeaderBytes + kDataHeaderBytes > walk.fileLength) return true;
    if (!CopyAt(walk.window, at + kChunkHeaderBytes, b + kChunkHeaderBytes, kDataHeaderBytes)) return false;
    const uint32_t packets = BE32At(b + kChunkHeaderBytes);
    ++walk.dataChunks;
    walk.packetsAnnounced += packets;
    walk.packetsLeft = packets;
    walk.regionsInChunk = 0;
    walk.countExceeded = false;
    walk.declaredEnd = end;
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
  BeginWindow(walk.window, file, walk.fileLength);
}

void BeginWalkAt(RealMediaWalk& walk, platform::File* file, int64_t from, const std::bitset<65536>& declared,
                 uint16_t selectedStream, const std::atomic<bool>* stop) {
  BeginWalk(walk, file, selectedStream, stop);
  walk.nextChunk = from;
  walk.chunkSearchFrom = from;
  walk.declared = declared;
}

void WalkToEnd(RealMediaWalk& walk) {
  WalkPacket packet;
  while (NextPacket(walk, packet)) {
  }
}

bool NextPacket(RealMediaWalk& walk, WalkPacket& packet) {
  while (!walk.ended) {
    if (walk.inData) {
      if (NextPacketInChunk(walk, packet)) return true;
      continue;
    }
    if (Stopped(walk)) break;
    if (!EnterNextChunk(walk) || platform::FileHasFailed(walk.file)) walk.ended = true;
  }
  // The reader reads each payload where the walk leaves the file.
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
