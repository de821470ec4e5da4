/*
 * Undoes a group's interleaving by moving equal blocks to the places given by a fixed order table.
 * Factor 6 uses 96 blocks that may start in mid-byte, factor 12 uses 144 whole-byte slices, and
 * other factors are copied unchanged. The input and output buffers must not overlap.
 */
#include "decoding/group_reorder.h"

#include <cstring>

#include "decoding/slice_tables.h"

namespace tonvert {

namespace {

constexpr uint32_t kSiprBlocks = 96;
constexpr uint32_t kSlices12 = 144;

// Nibble n of a byte array: the low four bits of byte n / 2 when n is even,
// the high four bits when n is odd.
uint8_t NibbleAt(const uint8_t* bytes, uint32_t n) {
  const uint8_t byte = bytes[n / 2];
  return (n % 2 == 0) ? (byte & 0x0F) : (byte >> 4);
}

void SetNibble(uint8_t* bytes, uint32_t n, uint8_t value) {
  uint8_t& byte = bytes[n / 2];
  if (n % 2 == 0) {
    // The other half is kept because neighbouring blocks can share a byte; value must be at most
    // 15.
    byte = static_cast<uint8_t>((byte & 0xF0) | value);
  } else {
    byte = static_cast<uint8_t>((byte & 0x0F) | (value << 4));
  }
}

}  // namespace

uint32_t GroupSliceSize(uint16_t factor, uint32_t groupBytes) {
  if (factor == 6) return groupBytes / kSiprBlocks;
  if (factor == 12) return groupBytes / kSlices12;
  return 0;
}

void ReorderSlices(const uint8_t* group, uint8_t* out, uint32_t groupBytes, uint32_t sliceSize, const uint8_t* order,
                   uint32_t count) {
  // Copying everything first keeps the tail that the slices don't cover: 1000 bytes in 144 slices
  // of 6 leave 136 over.
  std::memcpy(out, group, groupBytes);
  for (uint32_t k = 0; k < count; ++k) {
    std::memcpy(out + k * sliceSize, group + order[k] * sliceSize, sliceSize);
  }
}

void ReorderNibbleBlocks96(const uint8_t* group, uint8_t* out, uint32_t groupBytes) {
  // A group of 240 bytes gives 5 nibbles a block, so block 1 starts in the high half of byte 2.
  const uint32_t blockNibbles = groupBytes * 2 / kSiprBlocks;
  if (blockNibbles % 2 == 0) {
    // Every block starts on a byte: whole-byte slices of half the length.
    ReorderSlices(group, out, groupBytes, blockNibbles / 2, SliceOrder96, kSiprBlocks);
    return;
  }
  std::memcpy(out, group, groupBytes);
  for (uint32_t k = 0; k < kSiprBlocks; ++k) {
    const uint32_t from = SliceOrder96[k] * blockNibbles;
    const uint32_t to = k * blockNibbles;
    for (uint32_t j = 0; j < blockNibbles; ++j) SetNibble(out, to + j, NibbleAt(group, from + j));
  }
}

void ReorderGroup(const uint8_t* group, uint8_t* out, uint32_t groupBytes, uint16_t factor) {
  if (factor == 6) {
    ReorderNibbleBlocks96(group, out, groupBytes);
    return;
  }
  // Zero also results for factor 12 when the group is shorter than 144 bytes.
  const uint32_t sliceSize = GroupSliceSize(factor, groupBytes);
  if (sliceSize != 0) {
    ReorderSlices(group, out, groupBytes, sliceSize, SliceOrder144, kSlices12);
  } else {
    std::memcpy(out, group, groupBytes);
  }
}

}  // namespace tonvert
