/*
 * Turns one stored "genr" group into decoded audio: the layout check bounds its size, the
 * deinterleaver writes its packets to a scratch buffer in playing order, and the decoder hands
 * them on one at a time. The check must pass first, since the other two divide or step by the
 * sub-packet size.
 */
#include "decoding/generic_deinterleave.h"

#include <cstring>

#include "decoding/block_decoding.h"

namespace tonvert {

bool GenericLayoutSupported(const StreamInfo& info) {
  if (info.interleaveFactor == 0 || info.frameSize == 0 || info.subPacketSize == 0) return false;
  if (info.frameSize % info.subPacketSize != 0) return false;
  return uint32_t{info.interleaveFactor} * info.frameSize <= kMaxGenericGroupBytes;
}

void DeinterleaveGeneric(const uint8_t* group, uint8_t* out, uint16_t rows, uint16_t frameSize,
                         uint16_t subPacketSize) {
  const uint32_t packetsPerFrame = frameSize / subPacketSize;
  for (uint32_t y = 0; y < rows; ++y) {
    // Rounding up gives the even frames the extra row of an odd count: with 5 rows, frames 0, 2, 4
    // take rows 0, 1, 2 and frames 1, 3 take rows 3, 4.
    const uint32_t row = (y % 2 == 0 ? 0 : (rows + 1u) / 2) + y / 2;
    for (uint32_t x = 0; x < packetsPerFrame; ++x) {
      std::memcpy(out + (size_t{rows} * x + row) * subPacketSize, group + size_t{y} * frameSize + x * subPacketSize,
                  subPacketSize);
    }
  }
}

ErrorCode DecodeGenericGroup(PcmSink& sink, const BoundCodec& codec, const uint8_t* group, std::vector<uint8_t>& gather,
                             std::vector<uint8_t>& pcm, const StreamInfo& info, DecodeTally& tally) {
  const uint32_t groupBytes = uint32_t{info.interleaveFactor} * info.frameSize;
  // Later groups of the same size reuse the buffer.
  if (gather.size() < groupBytes) {
    if (const ErrorCode code = AllocateBuffer(groupBytes, gather)) return code;
  }
  DeinterleaveGeneric(group, gather.data(), info.interleaveFactor, info.frameSize, info.subPacketSize);
  uint32_t count = 0;
  for (uint32_t offset = 0; offset < groupBytes; offset += info.subPacketSize) {
    if (const ErrorCode code =
            DecodeAndDeliver(sink, codec, gather.data() + offset, info.subPacketSize, pcm, count, tally)) {
      return code;
    }
  }
  return kNoError;
}

}  // namespace tonvert
