#pragma once
// The one walk over the chunks and packets of a RealMedia file. The count of
// the audio bytes (ParseRealMedia) and the packet reader both go through it,
// so they find the same packets.
//
// Every chunk step moves forward by at least a chunk header, in 64-bit
// positions, so no chain of chunk sizes can loop. Inside a DATA chunk a
// packet is taken only when the container accounts for it: its header is
// plausible (version 0 or 1, a length of at least its header that stays
// inside the chunk and the file, a stream number that a media-properties
// chunk declares), and after it come either the end of the packets or
// another header of that kind. A packet whose follower is damaged is taken
// only when that follower is a header but for one byte: a run of damage
// that reaches the follower almost always starts in the packet's payload,
// which a codec would decode to noise. Anything else makes the walk search
// forward for the next packet: one followed by a
// chain of packets in step, preferably in time with the last one taken and
// of a length its stream has used (a header read one byte off its place is
// plausible by its fields, and so are its followers when the packets are
// uniform, but its length is one no packet had). The stretch passed over is
// counted as damage, never handed on. A DATA chunk whose size ends while its
// packet count says more follow, and more plausible packets do follow, is
// read on to its packets' end and counted as mis-sized; one whose size runs
// past the end of the file ends early only when the end cuts a packet or
// nothing skipped explains the packets its count still announces. A packet
// of the selected stream that repeats the one before it, right after it and
// byte for byte, is a muxer's repeat when the stream's timestamps or its
// groups show it (see IsMuxingRepeat): it is counted, never handed on, and
// takes its place in the chunk's count unless the chunk holds more packets
// than its count says (its count and size were then written without it).

#include <atomic>
#include <bitset>
#include <cstdint>
#include <vector>

#include "core/source_damage.h"
#include "formats/byte_window.h"
#include "formats/realmedia.h"

namespace platform {
struct File;
}

namespace tonvert {

// A packet of the selected stream that the walk found.
struct WalkPacket {
  int64_t position = 0;  // of its header
  PacketHeader header{};
  uint32_t payloadSize = 0;  // length − 12: its payload, which lies inside the chunk and the file
  uint32_t dataChunk = 0;    // the DATA chunk holding it, counted from 1
  bool afterGap = false;     // a damaged stretch was passed over since the previous packet of the stream
  uint32_t gapsBefore = 0;   // stretches passed over before it, in the whole walk
};

// The lengths a stream's packets have had: a codec of fixed frames uses one
// or two, a stream of variable frames more than fit here (varied).
struct StreamLengths {
  uint16_t stream = 0;
  uint8_t count = 0;
  bool varied = false;
  uint16_t lengths[4] = {};
};

// What the walk knows of the selected stream's packets so far, to tell a
// muxer's repeat of a packet from audio that repeats (digital silence).
struct StreamHistory {
  uint64_t packets = 0;
  PacketHeader last{};
  int64_t lastPosition = 0;
  bool timestampsRise = true;  // every packet stamped later than the one before it
  bool marksGroups = false;    // the first packet flagged a group's start, the second not
  uint32_t inGroup = 0;        // packets since the last one flagged a group's start
  uint32_t groupLength = 0;    // packets of the first whole group; 0 before one ended
};

struct RealMediaWalk {
  platform::File* file = nullptr;
  int64_t fileLength = 0;
  uint16_t selectedStream = 0;
  const std::atomic<bool>* stop = nullptr;  // when set, the walk ends as stopped
  std::bitset<65536> declared;              // stream numbers of the media-properties chunks passed
  ByteWindow window;                        // every byte the walk reads goes through it
  // Other streams whose payload bytes are counted too (in otherBytes), so
  // that a caller can choose among them after one walk.
  std::vector<uint16_t> otherStreams;
  std::vector<uint64_t> otherBytes;
  // When set, every packet of the selected and the other streams is
  // recorded, up to recordLimit; recordFull then says that some were not.
  std::vector<WalkPacket>* record = nullptr;
  size_t recordLimit = 0;
  bool recordFull = false;
  // The lengths of each stream's packets taken so far; a search prefers a
  // length its stream has used.
  std::vector<StreamLengths> lengthsSeen;
  StreamHistory history;
  std::vector<uint8_t> repeatBytes;  // scratch of the repeat test: two payloads

  int64_t nextChunk = 0;        // where the next chunk header is read
  int64_t chunkSearchFrom = 0;  // where a chunk is looked for when nextChunk holds none
  bool inData = false;          // between the packets of a DATA chunk
  bool ended = false;
  bool stopped = false;      // ended by a stop request: what it counted is not the file's
  int64_t declaredEnd = 0;   // of the current DATA chunk, as its size says (at most the file's end)
  int64_t packetLimit = 0;   // where its packets must end
  int64_t nextPacket = 0;    // where the next packet header is read
  uint32_t packetsLeft = 0;  // of its packet count
  uint32_t dataChunks = 0;
  uint32_t regionsInChunk = 0;  // stretches passed over in the current DATA chunk
  bool countExceeded = false;   // the current DATA chunk holds more packets than its count
  bool gapPending = false;
  uint32_t lastTimestamp = 0;  // of the last packet taken
  int64_t lastPosition = 0;
  int64_t cutAt = -1;           // a packet of the current DATA chunk that the end of the file cuts
  int64_t shortestPacket = 0;   // of the packets taken in the current DATA chunk; 0 before the first
  int64_t firstPacket = 0;      // of the current DATA chunk
  uint32_t packetCount = 0;     // of the current DATA chunk, as its count says
  int64_t chainPackets = -1;    // of the current DATA chunk's chain of headers; -1 until a repeat asks
  uint32_t repeatsInChunk = 0;  // muxer's repeats left out in the current DATA chunk

  uint64_t packetsAnnounced = 0;  // the packet counts of every DATA chunk entered
  uint64_t packetsFound = 0;      // packets of every stream taken
  uint64_t audioBytes = 0;        // payload bytes of the selected stream taken
  SourceDamage damage;            // regions and bytes skipped, mis-sized chunks
};

// Starts a walk at the beginning of the file, or at `from` (a chunk header)
// with the streams that the media-properties chunks before it declare.
// `stop`, when given, is looked at between chunks and while searching.
void BeginWalk(RealMediaWalk& walk, platform::File* file, uint16_t selectedStream,
               const std::atomic<bool>* stop = nullptr);
void BeginWalkAt(RealMediaWalk& walk, platform::File* file, int64_t from, const std::bitset<65536>& declared,
                 uint16_t selectedStream, const std::atomic<bool>* stop = nullptr);

// Walks to the end; the packets of the selected and the other streams are
// only counted (and recorded, when the walk records).
void WalkToEnd(RealMediaWalk& walk);

// The next packet of the selected stream; the file is then at its payload's
// first byte. False at the end of the walk, also when a read or a seek of the
// file failed (the file remembers that it failed) or a stop was asked for
// (stopped is then set).
bool NextPacket(RealMediaWalk& walk, WalkPacket& packet);

// What the walk of ParseRealMedia learned, handed to the packet reader so
// that a job walks the packets once.
struct RealMediaPackets {
  bool complete = false;            // every packet of the stream is recorded
  std::vector<WalkPacket> packets;  // of the selected stream, in file order
  bool endsEarly = false;           // the source ends before its packets do
};

// After the walk has ended: the damage found, with the announced audio
// estimated from the packet counts when fewer packets were found than the
// DATA chunks announce (the source then ends early or lost packets).
SourceDamage WalkDamage(const RealMediaWalk& walk);

}  // namespace tonvert
