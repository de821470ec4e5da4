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

ErrorCode DecodeVariableFrames(PcmSink& sink, const BoundCodec& codec, const uint8_t* bytes, size_t size,
                               std::vector<uint8_t>& pcm, DecodeTally& tally) {
  if (size < 2) return kNoError;
  const uint32_t frames = FrameCount(bytes);
  const size_t tableBytes = 2 + 2 * size_t{frames};
  // A table that announces nothing, or runs past the block: the block's audio is lost, at least a frame.
  if (frames == 0 || tableBytes > size) {
    ++tally.framesUnreadable;
    return kNoError;
  }
  uint32_t count = 0;
  size_t offset = tableBytes;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint16_t frameBytes = BE16At(bytes + 2 + 2 * i);
    // The frames the block cuts short are lost with it.
    if (frameBytes > size - offset) {
      tally.framesUnreadable += frames - i;
      break;
    }
    if (frameBytes != 0) {
      if (const ErrorCode code = DecodeAndDeliver(sink, codec, bytes + offset, frameBytes, pcm, count, tally)) {
        return code;
      }
    }
    offset += frameBytes;
  }
  return kNoError;
}

Outcome DecodeRealAudioVariableFrames(platform::File* input, StreamInfo& info, const BoundCodec& codec,
                                      const DecodeTarget& target, SourceDamage& damage, DecodeTally& tally) {
  if (Outcome sought = SeekSource(input, int64_t{info.headerSize} + info.headerBase); !sought.Done()) return sought;
  std::vector<uint8_t> block, pcm;
  size_t pcmBytes = 0;
  if (const ErrorCode code = AllocateBuffer(kMaxBlockBytes, block)) return code;
  if (const ErrorCode code = PcmBufferSize(info, codec, 0xFFFF, pcmBytes)) return code;
  if (const ErrorCode code = AllocateBuffer(pcmBytes, pcm)) return code;
  uint64_t done = 0;
  while (done < info.audioBytes) {
    // The table first, then exactly the frames it announces.
    uint8_t head[2];
    size_t headRead = 0;
    if (Outcome read = ReadSource(input, head, 2, headRead); !read.Done()) return read;
    if (headRead < 2) {
      damage.endsEarly = true;  // fewer than audioBytes were there
      break;
    }
    const size_t frames = FrameCount(head);
    block[0] = head[0];
    block[1] = head[1];
    const size_t tableBytes = 2 + 2 * frames;
    // No block begins here: the audio the header announces past it cannot be found.
    if (frames == 0) {
      damage.endsEarly = true;
      break;
    }
    size_t tableRead = 0;
    if (Outcome read = ReadSource(input, block.data() + 2, tableBytes - 2, tableRead); !read.Done()) return read;
    if (tableRead < tableBytes - 2) {
      damage.endsEarly = true;
      break;
    }
    size_t frameBytes = 0;
    for (size_t i = 0; i < frames; ++i) frameBytes += BE16At(block.data() + 2 + 2 * i);
    size_t framesRead = 0;
    if (Outcome read = ReadSource(input, block.data() + tableBytes, frameBytes, framesRead); !read.Done()) return read;
    if (framesRead < frameBytes) {
      damage.endsEarly = true;  // a block cut by the end of the file is not decoded
      break;
    }
    done += tableBytes + frameBytes;
    damage.audioBytesConverted += tableBytes + frameBytes;
    SetProgress(target.progress, done, info.audioBytes);
    if (const ErrorCode code =
            DecodeVariableFrames(target.sink, codec, block.data(), tableBytes + frameBytes, pcm, tally)) {
      return code;
    }
    if (StopRequested(target.stopRequested)) return Outcome::Stop();
  }
  return kNoError;
}

}  // namespace tonvert
