/*
 * Checks how ReorderGroup permutes one interleaved group, by comparing its output with the slice
 * tables applied directly. Factor 6 moves 96 blocks measured in nibbles, factor 12 moves 144
 * slices of whole bytes, and factor 4 stands for those that are copied unchanged. In both permuted
 * cases, what is left after the last whole block must stay in place. The groups are filled with a
 * position-dependent pattern so that a misplaced block shows.
 */
#include "decoding/group_reorder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "decoding/slice_tables.h"

namespace tonvert {
namespace {

std::vector<uint8_t> Counting(uint32_t bytes, uint8_t seed = 0) {
  std::vector<uint8_t> v(bytes);
  // i * 7 alone repeats every 256 bytes; adding i / 251 shifts later stretches, so byte 0 is 0 but
  // byte 256 is 1.
  for (uint32_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return v;
}

uint8_t Nibble(const std::vector<uint8_t>& bytes, uint32_t n) {
  // The low half of a byte comes first: in 0xB3, nibble 0 is 3 and nibble 1 is 0xB.
  return n % 2 == 0 ? bytes[n / 2] & 0x0F : bytes[n / 2] >> 4;
}

// Whenever the group is a multiple of 96 bytes, the nibble blocks are whole
// byte slices of G / 96 bytes.
TEST(GroupReorder, NibbleBlocksEqualByteSlicesForMultiplesOf96) {
  for (uint32_t g : {96u, 192u, 1152u, 96u * 29u}) {
    const std::vector<uint8_t> group = Counting(g);
    std::vector<uint8_t> bySlices(g), byNibbles(g);
    // For 1152 bytes the slice is 12 bytes, the same as the 24 nibbles that the factor 6 path
    // moves per block.
    ReorderSlices(group.data(), bySlices.data(), g, g / 96, SliceOrder96, 96);
    ReorderGroup(group.data(), byNibbles.data(), g, 6);
    EXPECT_EQ(byNibbles, bySlices) << g;
  }
}

// Groups of whole sipr sub-packets: the blocks are an odd number of nibbles
// (6 × 232: 29) or leave nibbles over at the end (6 × 228: 28, 48 over).
TEST(GroupReorder, NibbleBlocksOfOddLengthGroups) {
  for (uint32_t g : {6u * 232u, 6u * 228u, 6u * 296u, 6u * 20u * 4u + 6u}) {
    const std::vector<uint8_t> group = Counting(g, 3);
    // The filler makes nibbles that were not written read as 0xA rather than as a plausible zero.
    std::vector<uint8_t> out(g, 0xAA);
    ReorderGroup(group.data(), out.data(), g, 6);
    // Rounded down: the 486-byte group has 972 nibbles, so blocks of 10 and 12 nibbles left for
    // the tail check.
    const uint32_t block = g * 2 / 96;
    for (uint32_t k = 0; k < 96; ++k) {
      for (uint32_t j = 0; j < block; ++j) {
        ASSERT_EQ(Nibble(out, k * block + j), Nibble(group, SliceOrder96[k] * block + j))
            << "G " << g << " block " << k << " nibble " << j;
      }
    }
    for (uint32_t n = 96 * block; n < 2 * g; ++n) ASSERT_EQ(Nibble(out, n), Nibble(group, n)) << "tail " << n;
  }
}

TEST(GroupReorder, NibbleReorderTwiceRestoresTheGroup) {
  const uint32_t g = 6 * 232;
  const std::vector<uint8_t> group = Counting(g, 11);
  std::vector<uint8_t> once(g), twice(g);
  ReorderGroup(group.data(), once.data(), g, 6);
  ReorderGroup(once.data(), twice.data(), g, 6);
  // Without this check, a ReorderGroup that merely copied would pass the test.
  EXPECT_NE(once, group);
  EXPECT_EQ(twice, group);
}

// 12 frames: 144 slices of G / 144 bytes; bytes past the 144th slice stay.
TEST(GroupReorder, TwelveFrameGroupsUseThe144TableOnlyInsideTheGroup) {
  // 2736 bytes divide into slices of 19 with nothing over, 2760 also give 19 but leave 24 bytes,
  // and 144 is the smallest group with a slice of one byte.
  for (uint32_t g : {12u * 228u, 12u * 230u, 144u}) {
    const std::vector<uint8_t> group = Counting(g, 5);
    std::vector<uint8_t> out(g);
    ReorderGroup(group.data(), out.data(), g, 12);
    const uint32_t slice = g / 144;
    for (uint32_t k = 0; k < 144; ++k) {
      for (uint32_t b = 0; b < slice; ++b) ASSERT_EQ(out[k * slice + b], group[SliceOrder144[k] * slice + b]);
    }
    for (uint32_t b = 144 * slice; b < g; ++b) ASSERT_EQ(out[b], group[b]);
  }
}

TEST(GroupReorder, OtherFactorsKeepTheStoredOrder) {
  const std::vector<uint8_t> group = Counting(4 * 50);
  std::vector<uint8_t> out(group.size());
  ReorderGroup(group.data(), out.data(), static_cast<uint32_t>(group.size()), 4);
  EXPECT_EQ(out, group);
  // A slice size of 0 means no reordering; the others are 1152 / 96 and 2736 / 144.
  EXPECT_EQ(GroupSliceSize(4, 200), 0u);
  EXPECT_EQ(GroupSliceSize(6, 1152), 12u);
  EXPECT_EQ(GroupSliceSize(12, 2736), 19u);
}

}  // namespace
}  // namespace tonvert
