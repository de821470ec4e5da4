#pragma once
#include <atomic>
#include <cstdint>

#include "core/outcome.h"
#include "core/source_damage.h"
#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

constexpr uint32_t kChunkCont = 0x544E4F43;  // "CONT"
constexpr uint32_t kChunkMdpr = 0x5250444D;  // "MDPR"
constexpr uint32_t kChunkData = 0x41544144;  // "DATA"

constexpr uint32_t kChunkHeaderSize = 10;

struct ChunkHeader {
  uint32_t id;
  uint32_t size;
  uint16_t version;
  int64_t position;  // of the chunk's first byte
};

constexpr uint16_t kPacketHeaderSize = 12;

struct PacketHeader {
  uint16_t version;
  uint16_t length;  // header included
  uint16_t stream;
  uint32_t timestamp;
  uint8_t group;
  uint8_t flags;

  bool operator==(const PacketHeader&) const = default;
};

// The packet header held in the 12 bytes at `b`.
PacketHeader PacketHeaderAt(const uint8_t* b);
// length - 12 in 16 bits, as the format stores it.
uint16_t PayloadSize(const PacketHeader& packet);
// The keyframe flag, which marks the first packet of an interleaved group.
inline bool StartsGroup(const PacketHeader& packet) { return (packet.flags & 2) != 0; }
// Where a chunk ends: position + size, or the end of the file for a size of 0.
// Nothing past it belongs to the chunk.
int64_t ChunkEnd(platform::File* file, const ChunkHeader& header);

// Whether a chunk header with `id` and `size` can stand at `position`: a
// known id (".RMF" only at 0), or another that looks like one with a size
// that fits the file (or ends the chain).
bool PlausibleChunk(uint32_t id, uint32_t size, int64_t position, int64_t fileLength);
// The position of the first chunk of a known kind whose size fits the file,
// at or after `from` and not far from it; -1 when there is none.
int64_t FindChunk(platform::File* file, int64_t from);
// Where the chunk after `chunk` begins: where its size says when a plausible
// chunk stands there (or the file ends there), otherwise the first plausible
// chunk after `searchFrom` (the end of what was read of it), found by its id;
// -1 when there is none. *readPast is set when its size led nowhere.
int64_t NextChunkPosition(platform::File* file, const ChunkHeader& chunk, int64_t searchFrom, bool* readPast);

// False at the end of the file or on a short read.
bool ReadChunkHeader(platform::File* file, ChunkHeader& header);
// False when the size is 0 or smaller than a chunk header (no chunk can be
// that small: the chain would step backwards into itself), or when the seek
// does not land at position + size.
bool SkipToNextChunk(platform::File* file, const ChunkHeader& header);
struct RealMediaPackets;

// Finds the RealAudio stream, the texts and the stream's payload total, as
// the packet walk finds them (see formats/realmedia_walk.h). Of several
// accepted audio streams, the one the chunk order selects, unless it holds
// no packets and another does. Fails with kErrReadFile or kErrNoRealAudioStream. `damage`,
// when given, receives what the walk found wrong; `stop`, when given and
// set, ends the walk as stopped; `packets`, when given, receives the
// stream's packets as the walk found them, for the packet reader.
[[nodiscard]] Outcome ParseRealMedia(platform::File* file, StreamInfo& info, SourceDamage* damage = nullptr,
                                     const std::atomic<bool>* stop = nullptr, RealMediaPackets* packets = nullptr);

// ParseRealMedia for what the stream is (its format and layout, the texts),
// not how much of it the file holds: the packets are walked only to choose
// among several audio streams, and audioBytes is otherwise 0.
[[nodiscard]] ErrorCode ParseRealMediaStream(platform::File* file, StreamInfo& info);

}  // namespace tonvert
