#pragma once
// Restoring the playing order of one interleaved .rm group.

#include <cstdint>

namespace tonvert {

// Slice size of a group of groupBytes bytes interleaved over `factor` frames:
// groupBytes / 96 for 6 frames, groupBytes / 144 for 12, 0 otherwise (no
// slices, the frames stand in stored order).
uint32_t GroupSliceSize(uint16_t factor, uint32_t groupBytes);

// Writes the group in playing order to out (groupBytes bytes).
// 6 frames: 96 blocks of groupBytes × 2 / 96 nibbles, block k of out being
// block SliceOrder96[k] of the group. 12 frames: 144 slices of
// GroupSliceSize bytes, slice k of out being slice SliceOrder144[k]. Other
// factors: a plain copy. Bytes after the last block or slice stay in place.
void ReorderGroup(const uint8_t* group, uint8_t* out, uint32_t groupBytes, uint16_t factor);

// The two orders on their own. `order` holds `count` slice numbers below
// `count`, and count × sliceSize must not exceed groupBytes.
void ReorderSlices(const uint8_t* group, uint8_t* out, uint32_t groupBytes, uint32_t sliceSize, const uint8_t* order,
                   uint32_t count);
void ReorderNibbleBlocks96(const uint8_t* group, uint8_t* out, uint32_t groupBytes);

}  // namespace tonvert
