#include "decoding/realmedia_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "decoding/block_decoding.h"
#include "decoding/generic_deinterleave.h"
#include "decoding/interleaver.h"
#include "decoding/group_reorder.h"
#include "decoding/stream_layout.h"
#include "decoding/variable_frames.h"
#include "core/error_code.h"
#include "formats/field_reader.h"
#include "formats/realmedia.h"
#include "platform/file.h"

namespace tonvert {

namespace {

constexpr uint32_t kChunkHeaderBytes = 10;
constexpr uint32_t kDataHeaderBytes = 8;  // number of packets, next-chunk offset
// The largest payload a packet can carry (its length is 16-bit).
constexpr uint32_t kMaxPayload = 0xFFFF - kPacketHeaderSize;

// One call's walk over the file: where the data go, the buffers and how far
// the decoding has come.
struct Walk {
  platform::File* input;
  platform::File* output;
  StreamInfo& info;
  ProgressControl* progress;
  int64_t fileLength;
  uint64_t groupBytes;       // interleaved: the group; not interleaved: the largest frame
  std::vector<uint8_t> group;
  std::vector<uint8_t> gather;
  std::vector<uint8_t> pcm;
  uint16_t frameIndex = 0;   // frames of the current group collected so far
  uint64_t unitsDone = 0;    // groups, or payload bytes when not interleaved
  uint64_t unitsExpected = 0;
  uint32_t total = 0;
};

// Frames of varying size come a block a packet, whatever the factor says.
bool IsInterleaved(const StreamInfo& info) { return info.interleaveFactor != 1 && !HasVariableFrames(info); }

// Refuses what the packet loop cannot gather within its buffers (the job has
// refused it already; the reader never reads outside its buffers whoever
// calls it), and writes the slice geometry.
void SetGeometry(StreamInfo& info) {
  if (!StreamLayoutSupported(info)) RaiseError(kErrUnsupportedLayout);
  if (!IsInterleaved(info)) return;
  const uint32_t groupBytes = uint32_t{info.interleaveFactor} * info.frameSize;
  const uint32_t sliceSize = GroupSliceSize(info.interleaveFactor, groupBytes);
  const bool slices = info.interleaveFactor == 6 || info.interleaveFactor == 12;
  info.sliceSize = sliceSize;
  info.sliceCount = slices ? static_cast<uint16_t>(groupBytes / sliceSize) : 0;
}

// Decodes one group: the frames of an interleaved group after restoring
// their order, or the single frame of frameBytes bytes.
uint32_t DecodeRealMediaGroup(Walk& walk, uint32_t frameBytes) {
  const StreamInfo& info = walk.info;
  uint32_t count = 0;
  if (HasVariableFrames(info)) return DecodeVariableFrames(walk.output, walk.group.data(), frameBytes, walk.pcm, info);
  if (!IsInterleaved(info)) return DecodeAndRoute(walk.output, walk.group.data(), frameBytes, walk.pcm, count, info);
  if (UsesGenericInterleaver(info)) return DecodeGenericGroup(walk.output, walk.group.data(), walk.gather, walk.pcm, info);
  ReorderGroup(walk.group.data(), walk.gather.data(), static_cast<uint32_t>(walk.groupBytes), info.interleaveFactor);
  uint32_t delivered = 0;
  for (uint16_t i = 0; i < info.interleaveFactor; ++i) {
    delivered += DecodeAndRoute(walk.output, walk.gather.data() + size_t{i} * info.frameSize, info.frameSize,
                                walk.pcm, count, info);
  }
  return delivered;
}

// The payload of a packet of the selected stream; the file is at its first
// byte, and the payload lies inside the file. Returns the bytes read.
size_t TakePayload(Walk& walk, uint32_t payload) {
  const StreamInfo& info = walk.info;
  if (!IsInterleaved(info)) {
    const size_t read = ReadSource(walk.input, walk.group.data(), payload);
    if (read == 0) return 0;  // an empty packet holds no frame
    walk.unitsDone += read;
    SetProgress(walk.progress, walk.unitsDone, walk.unitsExpected);
    walk.total += DecodeRealMediaGroup(walk, static_cast<uint32_t>(read));
    return read;
  }
  // A frame is frameSize bytes: a shorter payload is zero-filled, a longer one cut.
  uint8_t* frame = walk.group.data() + size_t{walk.frameIndex} * info.frameSize;
  const size_t read = ReadSource(walk.input, frame, std::min<uint32_t>(payload, info.frameSize));
  std::memset(frame + read, 0, info.frameSize - read);
  if (++walk.frameIndex == info.interleaveFactor) {
    walk.frameIndex = 0;
    ++walk.unitsDone;
    SetProgress(walk.progress, walk.unitsDone, walk.unitsExpected);
    walk.total += DecodeRealMediaGroup(walk, info.frameSize);
  }
  return read;
}

// The packets of one DATA chunk. Each packet header is read at the previous
// packet's start plus its length, whatever its payload held. The packets end
// with the chunk, the file, or a packet that is cut short or too short to be
// one; frames of an unfinished group are dropped there.
void DecodeDataChunk(Walk& walk, const ChunkHeader& chunk) {
  const int64_t limit = std::min(walk.fileLength, ChunkEnd(walk.input, chunk));
  int64_t position = int64_t{chunk.position} + kChunkHeaderBytes;
  if (position + kDataHeaderBytes > limit) return;
  uint32_t packets = 0;
  uint32_t nextChunk = 0;
  if (!ReadBE32(walk.input, packets) || !ReadBE32(walk.input, nextChunk)) RaiseError(kErrReadFile);
  position += kDataHeaderBytes;
  walk.frameIndex = 0;
  for (uint32_t p = 0; p < packets; ++p) {
    if (position + kPacketHeaderSize > limit) break;
    PacketHeader packet;
    if (!ReadPacketHeader(walk.input, packet)) RaiseError(kErrReadFile);
    if (packet.length < kPacketHeaderSize || position + packet.length > limit) break;
    const int64_t next = position + packet.length;
    size_t read = 0;
    if (packet.stream == walk.info.audioStream) {
      StopIfRequested();
      read = TakePayload(walk, packet.length - kPacketHeaderSize);
    }
    if (position + kPacketHeaderSize + static_cast<int64_t>(read) != next) SeekSource(walk.input, next);
    position = next;
  }
  walk.frameIndex = 0;
}

}  // namespace

uint32_t DecodeRealMedia(platform::File* input, platform::File* output, StreamInfo& info, ProgressControl* progress) {
  SetGeometry(info);
  const bool interleaved = IsInterleaved(info);
  const uint64_t groupBytes = interleaved ? uint64_t{info.interleaveFactor} * info.frameSize : kMaxPayload;
  Walk walk{input, output, info, progress, platform::FileLength(input), groupBytes,
            AllocateBuffer(groupBytes), AllocateBuffer(interleaved ? groupBytes : 0),
            AllocateBuffer(PcmBufferSize(info, interleaved ? info.frameSize : kMaxPayload))};
  if (walk.fileLength < 0) RaiseError(kErrReadFile);
  walk.unitsExpected = interleaved ? info.audioBytes / groupBytes : info.audioBytes;

  if (walk.unitsExpected != 0) {
    SeekSource(input, 0);
    int64_t position = 0;
    while (position + kChunkHeaderBytes <= walk.fileLength) {
      ChunkHeader chunk;
      if (!ReadChunkHeader(input, chunk)) RaiseError(kErrReadFile);
      if (chunk.id == kChunkData) DecodeDataChunk(walk, chunk);
      if (!SkipToNextChunk(input, chunk)) break;
      if (walk.unitsDone >= walk.unitsExpected) break;
      position = int64_t{chunk.position} + chunk.size;
    }
  }
  return FinishDecoding(output, info, walk.total);
}

}  // namespace tonvert
