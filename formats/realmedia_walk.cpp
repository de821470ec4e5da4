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
// A search takes a candidate at once when this many packets follow it in a
// chain: random bytes hold one plausible header in billions of positions.
constexpr int kChainFollowers = 3;
// Streams whose packet lengths the walk remembers.
constexpr size_t kStreamsWithLengths = 16;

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

// Reads the header at `at` into `h`: true when it is there and plausible by
// its fields for a packet ending by the end of the file.
bool PlausibleHeaderAt(RealMediaWalk& walk, int64_t at, PacketHeader& h) {
  return ReadHeaderAt(walk, at, h) && FieldsPlausible(walk, h, at, walk.fileLength);
}

// Whether a packet ending at `end` ends the packets: at the limit, at the
// last packet of the count, or with too little room left for a header.
bool EndsThePackets(int64_t end, int64_t limit, uint32_t packetsLeft) {
  return end == limit || packetsLeft <= 1 || end + kHeader > limit;
}

// A packet with this header at `at` is taken when what follows it fits too:
// the end of the packets, or a header whose own fields are plausible. A
// length that is wrong almost always lands inside other bytes, where no such
// header stands.
bool FollowedPlausibly(RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t limit, uint32_t packetsLeft) {
  const int64_t end = at + h.length;
  if (EndsThePackets(end, limit, packetsLeft)) return true;
  PacketHeader next;
  return PlausibleHeaderAt(walk, end, next);
}

bool PlausibleAt(RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t limit) {
  return FieldsPlausible(walk, h, at, limit) && FollowedPlausibly(walk, h, at, limit, walk.packetsLeft);
}

// Whether a packet at `position` keeps time with one stamped `timestamp` at
// `before`: not much earlier, and not later than the bytes between them can
// play at the lowest rate an audio stream has.
bool KeepsTimeWith(uint32_t timestamp, int64_t before, const PacketHeader& h, int64_t position) {
  const int64_t step = int64_t{h.timestamp} - int64_t{timestamp};
  return step >= -kTimestampSlack && step <= kTimestampSlack + kMaxMillisecondsPerByte * (position - before);
}

// Whether a candidate's timestamp fits the last packet taken. A header read a
// byte or two off its place looks plausible by its other fields (its length
// shifted by eight bits often lands on another shifted header), but its
// timestamp is shifted too, unless the stream stamps every packet alike.
bool KeepsTime(const RealMediaWalk& walk, const PacketHeader& h, int64_t position) {
  return walk.packetsFound == 0 || KeepsTimeWith(walk.lastTimestamp, walk.lastPosition, h, position);
}

// A packet's flags: reliable (1) and keyframe (2); no muxer sets the others,
// so a header holding them is damaged or not a header.
bool FlagsPlausible(const PacketHeader& h) { return h.flags <= 3; }

// What the lengths of a stream's packets taken so far say of a length.
enum class LengthFit { Used, Unknown, Foreign };

LengthFit FitOfLength(const RealMediaWalk& walk, const PacketHeader& h) {
  for (const StreamLengths& seen : walk.lengthsSeen) {
    if (seen.stream != h.stream) continue;
    if (seen.varied) return LengthFit::Unknown;
    for (uint8_t i = 0; i < seen.count; ++i) {
      if (seen.lengths[i] == h.length) return LengthFit::Used;
    }
    return LengthFit::Foreign;
  }
  return LengthFit::Unknown;
}

void NoteLength(RealMediaWalk& walk, const PacketHeader& h) {
  for (StreamLengths& seen : walk.lengthsSeen) {
    if (seen.stream != h.stream) continue;
    if (seen.varied) return;
    for (uint8_t i = 0; i < seen.count; ++i) {
      if (seen.lengths[i] == h.length) return;
    }
    if (seen.count == std::size(seen.lengths)) {
      seen.varied = true;  // a stream of variable packets: its lengths tell nothing
    } else {
      seen.lengths[seen.count++] = h.length;
    }
    return;
  }
  if (walk.lengthsSeen.size() < kStreamsWithLengths) {
    StreamLengths seen{.stream = h.stream};
    seen.lengths[seen.count++] = h.length;
    walk.lengthsSeen.push_back(seen);
  }
}

// How many packets follow a candidate at `at`, each header plausible by its
// fields, in step with the one before it and standing where that one ends,
// up to kChainFollowers; a chain that reaches the end of the packets counts
// whole. Random bytes almost never hold one follower; a header read off its
// place can hold a chain of them (uniform packets shifted alike), which the
// lengths of the stream then tell apart.
int ChainLength(RealMediaWalk& walk, PacketHeader h, int64_t at, int64_t limit, uint32_t packetsLeft) {
  for (int followers = 0; followers < kChainFollowers; ++followers) {
    const int64_t end = at + h.length;
    if (EndsThePackets(end, limit, packetsLeft - std::min<uint32_t>(packetsLeft, followers))) {
      return kChainFollowers;
    }
    PacketHeader next;
    if (!PlausibleHeaderAt(walk, end, next) || !KeepsTimeWith(h.timestamp, at, next, end)) {
      return followers;
    }
    h = next;
    at = end;
  }
  return kChainFollowers;
}

// How a search ranks a candidate: a chain of followers first needed, then
// time kept, then a length the stream has used, then the longer chain.
int Rank(bool keepsTime, LengthFit fit, int chain) {
  return (keepsTime ? 2 * (kChainFollowers + 1) : 0) + (fit != LengthFit::Foreign ? kChainFollowers + 1 : 0) + chain;
}
constexpr int kBestRank = 4 * (kChainFollowers + 1) - 1;

// Searches the positions [from, to) for a packet that ends by `limit`; its
// position, or -1 when there is none. Reads in blocks; a candidate's
// followers are read through the file, which is rare (two bytes must be 0
// or 1 first). A candidate with a whole chain of followers, in time and of a
// length its stream has used, is taken at once; otherwise the best ranked
// one with at least one follower, once no better one turns up within
// kPreferredWindow bytes of the first.
int64_t Search(RealMediaWalk& walk, int64_t from, int64_t to, int64_t limit, int* foundRank = nullptr) {
  int64_t best = -1, first = -1;
  int bestRank = -1;
  int64_t at = from;
  to = std::min(to, limit - kHeader + 1);
  while (at < to) {
    if (Stopped(walk)) {
      best = -1;
      break;
    }
    if (first >= 0 && at - first > kPreferredWindow) break;
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(kSearchBlockBytes, to - at + kHeader - 1));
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
      if (first >= 0 && position - first > kPreferredWindow) break;
      if (!FieldsPlausible(walk, h, position, limit)) continue;
      const bool keepsTime = KeepsTime(walk, h, position);
      const LengthFit fit = FlagsPlausible(h) ? FitOfLength(walk, h) : LengthFit::Foreign;
      if (Rank(keepsTime, fit, kChainFollowers) <= bestRank) continue;  // cannot do better
      const int chain = ChainLength(walk, h, position, limit, walk.packetsLeft);
      // The look at the followers may have moved the window's bytes.
      BytesAt(walk.window, at, delivered, &block);
      const int rank = Rank(keepsTime, fit, chain);
      if (chain == 0 || rank <= bestRank) continue;
      if (first < 0) first = position;
      best = position;
      bestRank = rank;
      if (rank == kBestRank) break;
    }
    if (bestRank == kBestRank) break;
    at += static_cast<int64_t>(candidates);
  }
  if (foundRank != nullptr) *foundRank = bestRank;
  return best;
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
  // Packets still to come when the file ends: it was cut short when the
  // end cuts its last packet, or when nothing skipped explains them and the
  // chunk's size has room for them past the end (or ends with the file). A
  // size past the end that neither tells is the size's fault: muxers write
  // such sizes.
  const bool chunkPastFile = walk.declaredEnd > walk.fileLength;
  const bool roomForMore =
      !chunkPastFile || walk.declaredEnd - walk.fileLength >= std::max<int64_t>(kHeader, walk.shortestPacket);
  const bool cut = walk.cutAt >= 0 || (walk.regionsInChunk == 0 && roomForMore);
  if (walk.packetsLeft > 0 && walk.nextPacket + kHeader > walk.fileLength && cut) {
    walk.damage.endsEarly = true;
  } else {
    if (chunkPastFile) ++walk.damage.dataSizesPastEnd;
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

// Whether the bytes at `at` are a header like `h` but for one damaged byte
// of its version, stream, or (when `sameLength`) length: the damage of a
// byte or two, not a run of damaged bytes, which leaves nothing of them.
bool OneByteOffAHeaderLike(RealMediaWalk& walk, const PacketHeader& h, int64_t at, bool sameLength) {
  uint8_t b[kHeader];
  if (at + kHeader > walk.fileLength || !CopyAt(walk.window, at, b, sizeof b)) return false;
  int differing = (b[0] != 0) + (b[1] > 1) + (b[4] != uint8_t(h.stream >> 8)) + (b[5] != uint8_t(h.stream));
  if (sameLength) differing += (b[2] != uint8_t(h.length >> 8)) + (b[3] != uint8_t(h.length));
  return differing <= 1;
}

// Whether the packet at `at` is taken; when it is not, `searchFrom` is where
// the search for the next packet starts. Its own fields must be plausible
// (past the chunk's end only when the chunk's size is wrong), and so must
// what follows it, or the packets end there, and its flags must be ones
// muxers set; one of a length its stream has not had must hold no packet
// that the stream would take. When its follower
// is damaged, the damage starts in its payload unless it falls on the
// follower's header alone, and random bytes that a codec takes for a frame
// are noise. So it is taken then only when its header is whole by every
// sign (in time, flags that muxers set, a length its stream has used or a
// stream whose lengths tell nothing) and the follower is a header but for
// one byte. When its header is whole and of a length its stream has used,
// the search starts at its end, so that no header read off its place inside
// it is found; otherwise inside it, where a packet may start when its own
// length is what is damaged.
bool Taken(RealMediaWalk& walk, const PacketHeader& h, int64_t at, int64_t& searchFrom) {
  searchFrom = at + 1;
  if (!FieldsPlausible(walk, h, at, walk.packetLimit)) {
    return at + h.length > walk.packetLimit && MendChunkSize(walk, at);
  }
  const LengthFit fit = FitOfLength(walk, h);
  if (FollowedPlausibly(walk, h, at, walk.packetLimit, walk.packetsLeft)) {
    // Flags that no muxer sets are the end of a header a run of damage
    // covers; the run goes on into the payload, which no codec is given.
    if (!FlagsPlausible(h)) {
      if (fit == LengthFit::Used) searchFrom = at + h.length;
      return false;
    }
    if (fit != LengthFit::Foreign) return true;
    // A length off by a byte or two lands on a header read off its place,
    // which is plausible too: a packet inside it, in time, of a length its
    // stream has used and with its chain of followers, shows that.
    int rank = 0;
    const int64_t inside = Search(walk, at + 1, at + h.length, walk.packetLimit, &rank);
    if (inside < 0 || rank < kBestRank) return !walk.stopped;
    searchFrom = inside;
    return false;
  }
  if (!KeepsTime(walk, h, at) || !FlagsPlausible(h) || fit == LengthFit::Foreign) return false;
  if (OneByteOffAHeaderLike(walk, h, at + h.length, fit == LengthFit::Used)) return true;
  if (fit == LengthFit::Used) searchFrom = at + h.length;
  return false;
}

// Whether the bytes at `at` begin a packet that the end of the file cuts:
// a version, a declared stream and a length running past the end, as far as
// the bytes reach. A run of zeros is none (a muxer's closing bytes).
bool CutByFileEnd(RealMediaWalk& walk, int64_t at) {
  const int64_t left = std::min<int64_t>(walk.fileLength - at, kHeader);
  if (left <= 0) return false;
  uint8_t b[kHeader] = {};
  if (!CopyAt(walk.window, at, b, static_cast<size_t>(left))) return false;
  if (FirstNonZero(b, static_cast<size_t>(left)) == static_cast<size_t>(left)) return false;
  const PacketHeader h = PacketHeaderAt(b);  // the bytes past the end read as zeros
  if (left >= 2 && h.version > 1) return false;
  if (left >= 4 && (h.length < kHeader || at + h.length <= walk.fileLength)) return false;
  return left < 6 || walk.declared[h.stream];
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

// How far the repeat test follows the packets ahead for a group's end.
constexpr uint32_t kGroupLookAhead = 256;

// The packets of the selected stream from `at` on before the next one that
// flags a group's start, following the chain of headers; `flagged` says
// whether one did (otherwise the packets ended first).
uint32_t PacketsBeforeGroupStart(RealMediaWalk& walk, int64_t at, bool& flagged, int64_t& flaggedAt) {
  flagged = false;
  uint32_t count = 0;
  for (uint32_t step = 0; step < kGroupLookAhead; ++step) {
    PacketHeader h;
    if (!PlausibleHeaderAt(walk, at, h)) break;
    if (h.stream == walk.selectedStream) {
      if (StartsGroup(h)) {
        flagged = true;
        flaggedAt = at;
        break;
      }
      ++count;
    }
    at += h.length;
  }
  return count;
}

// The packets of the current DATA chunk's chain of headers, each plausible
// and standing where the one before it ends, from its first packet on.
int64_t ChainPackets(RealMediaWalk& walk) {
  if (walk.chainPackets >= 0) return walk.chainPackets;
  int64_t count = 0;
  PacketHeader h;
  for (int64_t at = walk.firstPacket; PlausibleHeaderAt(walk, at, h) && count < INT32_MAX; at += h.length) {
    ++count;
  }
  walk.chainPackets = count;
  return count;
}

// Whether the current DATA chunk holds more packets than its count says,
// beyond the repeats left out so far. A count of 0 is a muxer's that wrote
// to a pipe: it says nothing.
bool RepeatBeyondCount(RealMediaWalk& walk) {
  return walk.packetCount != 0 && ChainPackets(walk) > int64_t{walk.packetCount} + walk.repeatsInChunk;
}

// Whether the packet `h` at `at`, which repeats the selected stream's last
// packet right after it byte for byte, is a muxer's repeat and not audio
// that repeats (digital silence does, and a muxer may stamp every packet
// alike): the stream's timestamps have risen at every packet so far; or the
// chunk holds more packets than its count, the repeats among them; or the
// group it would join would hold more packets than the stream's groups do.
bool IsMuxingRepeat(RealMediaWalk& walk, const PacketHeader& h, int64_t at) {
  const StreamHistory& history = walk.history;
  if (history.timestampsRise && history.packets >= 2) return true;
  if (RepeatBeyondCount(walk)) return true;
  bool flagged = false;
  int64_t flaggedAt = 0;
  const uint32_t ahead = PacketsBeforeGroupStart(walk, at + h.length, flagged, flaggedAt);
  // A repeated group start: the one before it would be a group of one
  // packet, while the packets after it are its group's.
  if (StartsGroup(h)) return history.inGroup == 1 && ahead > 0;
  if (!history.marksGroups || !flagged) return false;
  uint32_t groupLength = history.groupLength;
  if (groupLength == 0) {
    // The first group: the next one tells its length.
    bool nextFlagged = false;
    int64_t unused = 0;
    PacketHeader start;
    if (!ReadHeaderAt(walk, flaggedAt, start)) return false;
    groupLength = 1 + PacketsBeforeGroupStart(walk, flaggedAt + start.length, nextFlagged, unused);
    if (!nextFlagged) return false;
  }
  return history.inGroup + 1 + ahead > groupLength;
}

// Whether the packet `h` at `at` of the selected stream repeats the one
// before it: right after it, with the same header and payload.
bool RepeatsLastPacket(RealMediaWalk& walk, const PacketHeader& h, int64_t at) {
  const StreamHistory& history = walk.history;
  if (history.packets == 0 || walk.gapPending || history.last != h || at != history.lastPosition + h.length) {
    return false;
  }
  // An empty packet decodes to nothing, however often it stands.
  const size_t payload = PayloadSize(h);
  if (payload == 0) return false;
  walk.repeatBytes.resize(2 * payload);
  if (!CopyAt(walk.window, history.lastPosition + kHeader, walk.repeatBytes.data(), payload) ||
      !CopyAt(walk.window, at + kHeader, walk.repeatBytes.data() + payload, payload)) {
    return false;
  }
  return std::equal(walk.repeatBytes.begin(), walk.repeatBytes.begin() + static_cast<std::ptrdiff_t>(payload),
                    walk.repeatBytes.begin() + static_cast<std::ptrdiff_t>(payload)) &&
         IsMuxingRepeat(walk, h, at);
}

void NoteSelectedPacket(RealMediaWalk& walk, const PacketHeader& h, int64_t at) {
  StreamHistory& history = walk.history;
  const bool flagged = StartsGroup(h);
  if (history.packets > 0 && h.timestamp <= history.last.timestamp) history.timestampsRise = false;
  if (history.packets == 1) history.marksGroups = StartsGroup(history.last) && !flagged;
  if (flagged) {
    if (history.marksGroups && history.groupLength == 0 && !walk.gapPending) history.groupLength = history.inGroup;
    history.inGroup = 1;
  } else {
    ++history.inGroup;
  }
  history.last = h;
  history.lastPosition = at;
  ++history.packets;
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
    if (at + kHeader > walk.packetLimit && !MendChunkSize(walk, at)) {
      if (CutByFileEnd(walk, at)) walk.cutAt = at;
      break;
    }
    if (!ReadHeaderAt(walk, at, h)) break;
    int64_t searchFrom = at + 1;
    if (!Taken(walk, h, at, searchFrom)) {
      if (CutByFileEnd(walk, at)) walk.cutAt = at;
      const int64_t next = Search(walk, searchFrom, walk.packetLimit, walk.packetLimit);
      if (walk.stopped) return false;
      if (platform::FileHasFailed(walk.file)) break;
      const int64_t found = next < 0 ? walk.packetLimit : next;
      CountSkipped(walk, at, found);
      walk.nextPacket = found;
      if (found + kHeader > walk.packetLimit) break;
      continue;
    }
    if (platform::FileHasFailed(walk.file)) break;
    if (h.stream == walk.selectedStream && RepeatsLastPacket(walk, h, at)) {
      ++walk.damage.packetsRepeated;
      walk.nextPacket = at + h.length;
      if (RepeatBeyondCount(walk)) {
        // Not the chunk's own: its count and size were written without it.
        ++walk.repeatsInChunk;
        walk.packetLimit = std::min(walk.fileLength, walk.packetLimit + h.length);
      } else {
        --walk.packetsLeft;
        ++walk.packetsFound;
      }
      continue;
    }
    --walk.packetsLeft;
    ++walk.packetsFound;
    walk.lastTimestamp = h.timestamp;
    walk.lastPosition = at;
    walk.nextPacket = at + h.length;
    walk.cutAt = -1;
    if (walk.shortestPacket == 0 || h.length < walk.shortestPacket) walk.shortestPacket = h.length;
    NoteLength(walk, h);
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
    NoteSelectedPacket(walk, h, at);
    walk.audioBytes += PayloadSize(h);
    packet = taken;
    walk.gapPending = false;
    return true;
  }
  EndDataChunk(walk);
  return false;
}

// Whether a packet with its chain of followers stands at `at`, whatever the
// counts say.
bool PacketsFollow(RealMediaWalk& walk, int64_t at) {
  PacketHeader h;
  return PlausibleHeaderAt(walk, at, h) && FlagsPlausible(h) &&
         ChainLength(walk, h, at, walk.fileLength, UINT32_MAX) == kChainFollowers;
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
    walk.cutAt = -1;
    walk.shortestPacket = 0;
    walk.packetCount = packets;
    walk.chainPackets = -1;
    walk.repeatsInChunk = 0;
    walk.declaredEnd = end;
    walk.packetLimit = std::min(walk.declaredEnd, walk.fileLength);
    walk.nextPacket = at + kChunkHeaderBytes + kDataHeaderBytes;
    walk.firstPacket = walk.nextPacket;
    walk.inData = true;
    if (packets == 0 && walk.packetLimit < walk.nextPacket + kHeader && PacketsFollow(walk, walk.nextPacket)) {
      // A muxer writing to a pipe cannot go back to set the size and the
      // count: packets after a chunk of none and no room for one are its
      // own, to the end of the file (each one past the count is counted).
      walk.packetLimit = walk.fileLength;
    }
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
    // The packets not found are taken to be like those found. Where the
    // file is not cut short they lie in the stretches passed over, which
    // bound them.
    unsigned __int128 missing = static_cast<unsigned __int128>(walk.audioBytes) *
                                (walk.packetsAnnounced - walk.packetsFound) / walk.packetsFound;
    if (!walk.damage.endsEarly) missing = std::min<unsigned __int128>(missing, walk.damage.bytesSkipped);
    damage.audioBytesAnnounced =
        static_cast<uint64_t>(std::min<unsigned __int128>(walk.audioBytes + missing, UINT64_MAX));
  }
  return damage;
}

}  // namespace tonvert
