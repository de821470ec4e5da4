/*
 * Lookup tables that turn interleaved groups back into playing order.
 */
#pragma once
#include <cstdint>

namespace tonvert {

extern const uint32_t FrameOffsets12[12];
extern const uint8_t SliceOrder96[96];
extern const uint8_t SliceOrder144[144];

}  // namespace tonvert
