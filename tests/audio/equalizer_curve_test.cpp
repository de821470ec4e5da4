/*
 * Checks how slider positions become the gain table that the resampler's equalizer uses. Each
 * rebuild test stores positions in the shared front-end settings, rebuilds one shared curve from
 * them, then compares its bins with values worked out by hand or by the reference model. Settings
 * and curve outlive a test, so each one stores its own positions or fills the table before it
 * looks at the result.
 */
#include "audio/equalizer_curve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/audio/reference_resampler.h"
#include "tests/audio/resampler_test_support.h"
#include "tests/support/job_harness.h"

namespace tonvert {
namespace {

constexpr double kTolerance = 1e-12;

// The curve the tests rebuild, as a job's resampler holds one.
EqualizerCurve& Curve() {
  // Lives for the whole process, so bins keep the last test's gains until something overwrites
  // them.
  static EqualizerCurve curve = NeutralCurve();
  return curve;
}

void RecomputeCurve() { tonvert::RecomputeCurve(test::FrontEndEqualizer(), Curve()); }

// Stored with the equalizer switched off: the rebuild is expected to follow the positions all the
// same.
void Store(int preamp, const int bands[kBandCount]) { test::StoreEqualizer(preamp, bands, false); }

// All bands neutral but one.
void StoreOneBand(Band band, int position) {
  int bands[kBandCount] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
  bands[band] = position;
  Store(50, bands);
}

// The scale is steeper below the middle: 25 steps up multiply the gain by e, but 12.5 steps down
// divide it by e. So 75 gives e, 25 gives e^-2, and 49 gives e^-0.08, about 0.92312.
TEST(PositionToGain, NaturalExponentialOfTheSliderOffset) {
  struct Case {
    int position;
    double gain;
    double tolerance;
  } cases[] = {
      {50, 1.0, 0.0},      {75, std::exp(1.0), 1e-12},  {25, std::exp(-2.0), 1e-12}, {49, 0.92312, 5e-6},
      {51, 1.04081, 5e-6}, {100, std::exp(2.0), 1e-12}, {0, std::exp(-4.0), 1e-12},
  };
  for (const Case& c : cases) EXPECT_NEAR(PositionToGain(c.position), c.gain, c.tolerance) << c.position;
  EXPECT_EQ(PositionToGain(50), 1.0);
}

TEST(RecomputeCurve, AllNeutralGivesExactlyOne) {
  const int bands[kBandCount] = {50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
  Store(50, bands);
  // Values no neutral curve holds, so a bin or preamp that the rebuild skips shows up.
  Curve().preampGain = 3.0;
  for (double& g : Curve().binGain) g = -1.0;
  RecomputeCurve();
  EXPECT_FALSE(test::FrontEnd().curveDirty);
  EXPECT_EQ(Curve().preampGain, 1.0);
  for (int k = 0; k < kCurveBins; ++k) ASSERT_EQ(Curve().binGain[k], 1.0) << k;
}

// The neighbours at 500 Hz and 2 kHz sit at bins 12 and 47, so the rise takes 12 bins and the fall
// 23. Bin 18, halfway up, gets 1 + (e^2 - 1) / 2, about 4.19.
TEST(RecomputeCurve, Only1kHzAt100RisesFromBin12ToBin24AndFallsToBin47) {
  StoreOneBand(Band1kHz, 100);
  RecomputeCurve();
  const double top = std::exp(2.0);
  const double* g = Curve().binGain;
  for (int k = 0; k <= 12; ++k) EXPECT_NEAR(g[k], 1.0, kTolerance) << k;
  for (int k = 12; k <= 24; ++k) EXPECT_NEAR(g[k], 1.0 + (top - 1.0) * (k - 12) / 12.0, kTolerance) << k;
  for (int k = 24; k <= 47; ++k) EXPECT_NEAR(g[k], top + (1.0 - top) * (k - 24) / 23.0, kTolerance) << k;
  for (int k = 47; k < kCurveBins; ++k) EXPECT_NEAR(g[k], 1.0, kTolerance) << k;
  EXPECT_EQ(Curve().preampGain, 1.0);
}

// The last band has no upper neighbour to ramp to, so its gain holds from bin 372 to the table's
// end.
TEST(RecomputeCurve, Only16kHzMovedRampsFromBin186AndHoldsUpToBin1023) {
  StoreOneBand(Band16kHz, 20);
  RecomputeCurve();
  const double low = PositionToGain(20);
  const double* g = Curve().binGain;
  for (int k = 0; k <= 186; ++k) EXPECT_NEAR(g[k], 1.0, kTolerance) << k;
  for (int k = 186; k <= 372; ++k) EXPECT_NEAR(g[k], 1.0 + (low - 1.0) * (k - 186) / 186.0, kTolerance) << k;
  // The upper half of the table is not a mirror of the lower half.
  for (int k = 372; k < kCurveBins; ++k) EXPECT_NEAR(g[k], low, kTolerance) << k;
}

TEST(RecomputeCurve, Only60HzMovedCoversBins0To2) {
  StoreOneBand(Band60Hz, 90);
  RecomputeCurve();
  const double* g = Curve().binGain;
  // Bins below the first band take its gain; the next band sits at bin 3, leaving no bin for a
  // ramp.
  for (int k = 0; k <= 2; ++k) EXPECT_NEAR(g[k], PositionToGain(90), kTolerance) << k;
  for (int k = 3; k < kCurveBins; ++k) EXPECT_NEAR(g[k], 1.0, kTolerance) << k;
}

TEST(RecomputeCurve, ThePreampAloneChangesOnlyThePreampGain) {
  const int bands[kBandCount] = {10, 30, 50, 70, 90, 100, 0, 40, 60, 80};
  Store(50, bands);
  RecomputeCurve();
  double before[kCurveBins];
  std::copy(std::begin(Curve().binGain), std::end(Curve().binGain), before);
  Store(83, bands);
  RecomputeCurve();
  EXPECT_EQ(Curve().preampGain, PositionToGain(83));
  // Compared exactly, since the same band positions must repeat the same arithmetic.
  for (int k = 0; k < kCurveBins; ++k) ASSERT_EQ(Curve().binGain[k], before[k]) << k;
}

TEST(RecomputeCurve, EveryBandSitsAtItsBinAndRunsLinearlyToItsNeighbours) {
  // The band bins: ceil(frequency * 1024 / 44100).
  const int bandBin[kBandCount] = {2, 3, 5, 6, 12, 24, 47, 93, 186, 372};
  const int bands[kBandCount] = {0, 100, 25, 75, 49, 51, 10, 90, 33, 66};
  Store(50, bands);
  RecomputeCurve();
  const test::ReferenceCurve reference = test::ReferenceCurveFor(50, bands, true);
  for (int b = 0; b < kBandCount; ++b) {
    EXPECT_NEAR(Curve().binGain[bandBin[b]], PositionToGain(bands[b]), 1e-9) << "band " << b;
  }
  for (int k = 0; k < kCurveBins; ++k) ASSERT_NEAR(Curve().binGain[k], reference.binGain[k], kTolerance) << k;
}

TEST(FillCurveSegment, WritesOnlyTheBinsBetweenItsEnds) {
  for (double& g : Curve().binGain) g = -1.0;
  // The upper end comes first: 1000 Hz at position 100, then position 0 at 500 Hz. The gain
  // therefore climbs from e^-4 at bin 12 to e^2 at bin 24.
  FillCurveSegment(Curve(), 1000, 100, 0, 500);  // bins 12 to 24
  for (int k = 0; k < kCurveBins; ++k) {
    if (k < 12 || k > 24) {
      ASSERT_EQ(Curve().binGain[k], -1.0) << k;
    } else {
      ASSERT_NEAR(Curve().binGain[k], PositionToGain(0) + (PositionToGain(100) - PositionToGain(0)) * (k - 12) / 12.0,
                  kTolerance)
          << k;
    }
  }
  // Ends in one bin, or out of order: nothing but finite gains, nothing outside the table.
  FillCurveSegment(Curve(), 60, 100, 0, 60);
  // Both ends lie past the table: 60000 Hz would be bin 1394.
  FillCurveSegment(Curve(), 100000, 80, 80, 60000);
  FillCurveSegment(Curve(), 100, 80, 80, 1000);
  for (int k = 0; k < kCurveBins; ++k) ASSERT_TRUE(std::isfinite(Curve().binGain[k])) << k;
}

}  // namespace
}  // namespace tonvert
