#pragma once
// The "genr" interleaving of cook and ATRAC3 streams. A group is
// interleaveFactor stored frames of frameSize bytes; each stored frame is
// frameSize / subPacketSize coded packets of subPacketSize bytes. With h the
// factor, packet x of stored frame y plays as packet h × x + y / 2 of the
// group when y is even, h × x + (h + 1) / 2 + y / 2 when y is odd: the even
// frames fill the first half of each column, the odd ones the second.

#include <cstdint>
#include <vector>

#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "core/stream_info.h"

namespace tonvert {

struct BoundCodec;
struct DecodeTally;

// The largest genr group the readers gather (real streams hold a few KB).
constexpr uint32_t kMaxGenericGroupBytes = 1u << 20;

// A nonzero sub-packet size that divides the frame, and a group that fits.
bool GenericLayoutSupported(const StreamInfo& info);

// Writes the group's coded packets in playing order to out (the group's size).
void DeinterleaveGeneric(const uint8_t* group, uint8_t* out, uint16_t rows, uint16_t frameSize, uint16_t subPacketSize);

// Restores the playing order of one whole group and has the module decode it
// packet by packet into the tally. gather holds a group.
[[nodiscard]] ErrorCode DecodeGenericGroup(PcmSink& sink, const BoundCodec& codec, const uint8_t* group,
                                           std::vector<uint8_t>& gather, std::vector<uint8_t>& pcm,
                                           const StreamInfo& info, DecodeTally& tally);

}  // namespace tonvert
