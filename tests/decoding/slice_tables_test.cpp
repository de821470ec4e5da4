/*
 * Checks the lookup tables that undo interleaving against the arithmetic they stand for.
 * FrameOffsets12 holds byte offsets into a group, while the two SliceOrder tables hold slice
 * numbers that must be multiplied by the slice size. The last test ties both forms together for
 * 228-byte frames.
 */
#include "decoding/slice_tables.h"

#include <gtest/gtest.h>

#include <set>

namespace tonvert {
namespace {

TEST(SliceTables, FrameOffsets12TakeSliceColumnsOfBothHalves) {
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(FrameOffsets12[i], (i % 2) * 1368 + (i / 2) * 38) << i;
  EXPECT_EQ(FrameOffsets12[1], 1368u);
  EXPECT_EQ(FrameOffsets12[11], 1558u);
}

TEST(SliceTables, SliceOrder96IsItsOwnInverseWith38SwappedPairs) {
  std::set<int> seen;
  int moved = 0;
  for (int k = 0; k < 96; ++k) {
    ASSERT_LT(SliceOrder96[k], 96);
    seen.insert(SliceOrder96[k]);
    EXPECT_EQ(SliceOrder96[SliceOrder96[k]], k) << k;
    if (SliceOrder96[k] != k) ++moved;
  }
  // 96 distinct values below 96 mean that no slice is lost or used twice.
  EXPECT_EQ(seen.size(), 96u);
  EXPECT_EQ(moved, 2 * 38);
  EXPECT_EQ(SliceOrder96[0], 63);
  EXPECT_EQ(SliceOrder96[95], 55);
}

TEST(SliceTables, SliceOrder144FollowsItsRuleAndIsAPermutation) {
  const int first[] = {0, 1, 12, 13, 24, 25};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(SliceOrder144[k], first[k]);
  // Entry 22 is 12 × 11 = 132, the last stored frame; entry 24 returns to the first one, two
  // slices further on.
  const int afterFirstRow[] = {132, 133, 2, 3, 14, 15};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(SliceOrder144[22 + k], afterFirstRow[k]);
  std::set<int> seen;
  for (int k = 0; k < 144; ++k) {
    EXPECT_EQ(SliceOrder144[k], 12 * ((k % 24) / 2) + 2 * (k / 24) + (k % 2)) << k;
    seen.insert(SliceOrder144[k]);
  }
  EXPECT_EQ(seen.size(), 144u);
  EXPECT_EQ(*seen.rbegin(), 143);
}

// With 19-byte slices of 12 frames of 228 bytes, the 144 table gathers the
// same frames as the .ra offsets with 38-byte slices.
TEST(SliceTables, SliceOrder144MatchesFrameOffsets12For228ByteFrames) {
  for (int i = 0; i < 12; ++i) {
    for (int k = 0; k < 12; ++k) {  // twelve 19-byte slices of decoded frame i
      // For frame 1, slice 0, entry 12 is 72, and 72 × 19 = 1368 = FrameOffsets12[1].
      const uint32_t from144 = SliceOrder144[i * 12 + k] * 19u;
      const uint32_t fromOffsets = FrameOffsets12[i] + (k / 2) * 228u + (k % 2) * 19u;
      EXPECT_EQ(from144, fromOffsets) << "frame " << i << " slice " << k;
    }
  }
}

}  // namespace
}  // namespace tonvert
