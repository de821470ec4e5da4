// The equalizer settings change while a conversion runs: the user interface
// thread stores them and raises curveDirty; the worker picks them up at the
// next block.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "audio/equalizer_curve.h"
#include "audio/resampler.h"
#include "tests/audio/reference_resampler.h"
#include "tests/audio/resampler_test_support.h"
#include "tests/support/job_harness.h"

namespace tonvert {
namespace {

const int kNeutral[kBandCount] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
const int kCurveA[kBandCount] = {20, 80, 65, 35, 70, 0, 45, 90, 10, 70};
const int kCurveB[kBandCount] = {90, 10, 30, 85, 20, 100, 60, 5, 95, 40};

// As the equalizer panel does it, from the user-interface thread.
void StoreFromAnotherThread(int preamp, const int bands[kBandCount], bool enabled) {
  std::thread ui([&] { test::StoreEqualizer(preamp, bands, enabled); });
  ui.join();
}

int LargestGap(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  int gap = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) gap = std::max(gap, std::abs(a[i] - b[i]));
  return gap;
}

TEST(LiveEqualizer, AChangeBetweenTwoBlocksActsFromTheNextBlockOn) {
  test::StoreEqualizer(50, kNeutral, false);
  const StreamInfo info = test::ResamplerStream(22050);
  test::SetUpResampler(info);
  const test::ReferenceCurve off;
  const test::ReferenceCurve curveA = test::ReferenceCurveFor(60, kCurveA, true);
  const test::ReferenceCurve curveB = test::ReferenceCurveFor(45, kCurveB, true);
  // Three models of the same stream: the settings as they change, and each
  // curve held from the second call on.
  test::ReferenceResampler followed(22050), stayedOff(22050), stayedA(22050);

  const std::vector<int16_t> first = test::SineMix(4096, 22050, 0);
  const std::vector<int16_t> got1 = test::Feed(0, first, info);
  ASSERT_EQ(got1, followed.Call(first, off));
  stayedOff.Call(first, off);
  stayedA.Call(first, off);

  StoreFromAnotherThread(60, kCurveA, true);
  const std::vector<int16_t> second = test::SineMix(4096, 22050, 4096);
  const std::vector<int16_t> got2 = test::Feed(0, second, info);
  EXPECT_LE(LargestGap(got2, followed.Call(second, curveA)), 2);
  EXPECT_GT(LargestGap(got2, stayedOff.Call(second, off)), 1000);
  stayedA.Call(second, curveA);
  EXPECT_FALSE(test::FrontEnd().curveDirty);

  StoreFromAnotherThread(45, kCurveB, true);
  const std::vector<int16_t> third = test::SineMix(4096, 22050, 8192);
  const std::vector<int16_t> got3 = test::Feed(0, third, info);
  EXPECT_LE(LargestGap(got3, followed.Call(third, curveB)), 2);
  EXPECT_GT(LargestGap(got3, stayedA.Call(third, curveA)), 1000);

  // Switching off acts at once too, and gives the exact unequalized values
  // again from the block after the switch (the crossfade still carries
  // the equalized tail of the last block).
  StoreFromAnotherThread(45, kCurveB, false);
  const std::vector<int16_t> fourth = test::SineMix(4096, 22050, 12288);
  const std::vector<int16_t> got4 = test::Feed(0, fourth, info);
  const std::vector<int16_t> expected4 = followed.Call(fourth, off);
  ASSERT_EQ(got4.size(), expected4.size());
  EXPECT_LE(LargestGap(std::vector<int16_t>(got4.begin(), got4.begin() + 512),
                       std::vector<int16_t>(expected4.begin(), expected4.begin() + 512)),
            2);
  EXPECT_TRUE(std::equal(got4.begin() + 512, got4.end(), expected4.begin() + 512));
}

TEST(LiveEqualizer, TheCurveIsRebuiltOnlyWhenTheFlagIsRaised) {
  test::StoreEqualizer(50, kCurveA, true);
  const StreamInfo info = test::ResamplerStream(8000);
  test::SetUpResampler(info);
  const test::ReferenceCurve curveA = test::ReferenceCurveFor(50, kCurveA, true);
  const EqualizerCurve& curve = test::TestResampler().Curve();
  auto sameAsA = [&] {
    return std::equal(std::begin(curve.binGain), std::end(curve.binGain), curveA.binGain,
                      [](double x, double y) { return std::abs(x - y) < 1e-12; });
  };
  ASSERT_TRUE(sameAsA());

  // Stored without the flag: the blocks keep the curve they have.
  std::thread ui([] {
    EqualizerSettings& settings = test::FrontEnd().equalizer;
    for (int b = 0; b < kBandCount; ++b) settings.bandPosition[b] = kCurveB[b];
  });
  ui.join();
  EXPECT_FALSE(test::Feed(0, test::SineMix(4000, 8000), info).empty());
  EXPECT_TRUE(sameAsA());

  StoreFromAnotherThread(50, kCurveB, true);
  EXPECT_FALSE(test::Feed(0, test::SineMix(4000, 8000, 4000), info).empty());
  EXPECT_FALSE(sameAsA());
  EXPECT_FALSE(test::FrontEnd().curveDirty);
  const test::ReferenceCurve curveB = test::ReferenceCurveFor(50, kCurveB, true);
  for (int k = 0; k < kCurveBins; ++k) ASSERT_NEAR(curve.binGain[k], curveB.binGain[k], 1e-12) << k;
}

TEST(LiveEqualizer, AChangeStoredWhileTheCurveIsRebuiltIsNotLost) {
  // The worker rebuilds whenever the flag is up; the user interface stores a
  // change, raises the flag and at once stores a second one, so that the
  // second lands while the first is being read. Once the worker has seen the
  // flag down, its curve must hold the second change.
  std::atomic<bool> done{false};
  std::atomic<int> round{0};
  std::atomic<int> checkedRound{-1};
  EqualizerCurve curve = NeutralCurve();
  std::thread worker([&] {
    while (!done.load()) {
      const int seen = round.load();
      if (test::FrontEnd().curveDirty.load()) {
        RecomputeCurve(test::FrontEndEqualizer(), curve);
        continue;
      }
      checkedRound.store(seen);
      std::this_thread::yield();
    }
  });

  EqualizerSettings& settings = test::FrontEnd().equalizer;
  int mismatches = 0;
  for (int r = 1; r <= 20000; ++r) {
    const int first = r % 101, second = (r * 37 + 11) % 101;
    settings.preampPosition = first;
    settings.bandPosition[Band1kHz] = first;
    test::FrontEnd().curveDirty = true;
    // A varying pause, so that over the rounds the second change lands at
    // every point of the worker's rebuild.
    for (int spin = (r * 7919) % 3000; spin > 0; --spin) asm volatile("");
    settings.preampPosition = second;
    settings.bandPosition[Band1kHz] = second;
    test::FrontEnd().curveDirty = true;
    round.store(r);
    while (checkedRound.load() < r) std::this_thread::yield();
    if (curve.preampGain != PositionToGain(second) || std::abs(curve.binGain[24] - PositionToGain(second)) > 1e-12) {
      ++mismatches;
    }
  }
  done = true;
  worker.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tonvert
