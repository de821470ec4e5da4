#include "decoding/variable_frames.h"

#include "decoding/block_decoding.h"
#include "formats/field_reader.h"

namespace tonvert {
namespace {

constexpr size_t kMaxFrames = 15;
// The largest block: the table and fifteen frames of the largest size.
constexpr size_t kMaxBlockBytes = 2 + 2 * kMaxFrames + kMaxFrames * 0xFFFF;

// The frames a block's first two bytes announce: the table's length in bits,
// 16 bits a frame.
uint32_t FrameCount(const uint8_t* bytes) { return (BE16At(bytes) >> 4) & 0x0F; }

}  // namespace

bool ReadVariableFrameBlock(const uint8_t* bytes, size_t size, VariableFrameBlock& block) {
  block = VariableFrameBlock{};
  if (size < 2) return false;
  block.frameCount = FrameCount(bytes);
  if (block.frameCount == 0) return false;
  block.tableBytes = 2 + 2 * size_t{block.frameCount};
  if (block.tableBytes > size) return false;
  size_t end = block.tableBytes;
  for (uint32_t i = 0; i < block.frameCount; ++i) {
    block.frameSizes[i] = BE16At(bytes + 2 + 2 * i);
    end += block.frameSizes[i];
  }
  if (end > size) return false;
  block.blockBytes = end;
  return true;
}

uint32_t DecodeVariableFrames(PcmSink& sink, const BoundCodec& codec, const uint8_t* bytes, size_t size,
                              std::vector<uint8_t>& pcm) {
  VariableFrameBlock block;
  if (!ReadVariableFrameBlock(bytes, size, block)) return 0;
  uint32_t count = 0;
  uint32_t delivered = 0;
  size_t offset = block.tableBytes;
  for (uint32_t i = 0; i < block.frameCount; ++i) {
    if (block.frameSizes[i] != 0) {
      delivered += DecodeAndDeliver(sink, codec, bytes + offset, block.frameSizes[i], pcm, count);
    }
    offset += block.frameSizes[i];
  }
  return delivered;
}

uint64_t DecodeRealAudioVariableFrames(platform::File* input, StreamInfo& info, const BoundCodec& codec,
                                       const DecodeTarget& target, SourceDamage& damage) {
  SeekSource(input, int64_t{info.headerSize} + info.headerBase);
  std::vector<uint8_t> block = AllocateBuffer(kMaxBlockBytes);
  std::vector<uint8_t> pcm = AllocateBuffer(PcmBufferSize(info, codec, 0xFFFF));
  uint64_t total = 0;
  uint64_t done = 0;
  while (done < info.audioBytes) {
    // The table first, then exactly the frames it announces.
    uint8_t head[2];
    const size_t headRead = ReadSource(input, head, 2);
    if (headRead < 2) {
      damage.endsEarly = true;  // fewer than audioBytes were there
      break;
    }
    const size_t frames = FrameCount(head);
    block[0] = head[0];
    block[1] = head[1];
    const size_t tableBytes = 2 + 2 * frames;
    if (frames == 0) break;  // no block begins here: the data end
    if (ReadSource(input, block.data() + 2, tableBytes - 2) < tableBytes - 2) {
      damage.endsEarly = true;
      break;
    }
    size_t frameBytes = 0;
    for (size_t i = 0; i < frames; ++i) frameBytes += BE16At(block.data() + 2 + 2 * i);
    if (ReadSource(input, block.data() + tableBytes, frameBytes) < frameBytes) {
      damage.endsEarly = true;  // a block cut by the end of the file is not decoded
      break;
    }
    done += tableBytes + frameBytes;
    damage.audioBytesConverted += tableBytes + frameBytes;
    SetProgress(target.progress, done, info.audioBytes);
    total += DecodeVariableFrames(target.sink, codec, block.data(), tableBytes + frameBytes, pcm);
    StopIfRequested(target.stopRequested);
  }
  return total;
}

}  // namespace tonvert
