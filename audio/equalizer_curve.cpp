#include "audio/equalizer_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tonvert {
namespace {

// The curve always refers to the 44100 Hz output rate: the frequency times
// 1024 (a whole number) times the double nearest to 1/44100, rounded up.
int BinOfFrequency(int hz) {
  const double oneOver44100 = 1.0 / 44100.0;
  return static_cast<int>(std::ceil(static_cast<double>(static_cast<int64_t>(hz) * 1024) * oneOver44100));
}

}  // namespace

EqualizerCurve NeutralCurve() {
  EqualizerCurve neutral{};
  for (double& gain : neutral.binGain) gain = 1.0;
  neutral.preampGain = 1.0;
  return neutral;
}

double PositionToGain(int position) {
  const double x = static_cast<double>(position - kNeutralPosition) * 0.02;
  if (x == 0.0) return 1.0;
  if (x > 0.0) return std::exp(2.0 * x);
  return std::exp(4.0 * x);
}

void FillCurveSegment(EqualizerCurve& curve, int upperHz, int upperPosition, int lowerPosition, int lowerHz) {
  const int lo = BinOfFrequency(lowerHz);
  const int hi = BinOfFrequency(upperHz);
  const double gLower = PositionToGain(lowerPosition);
  const double gUpper = PositionToGain(upperPosition);
  double* binGain = curve.binGain;
  if (lo == hi) {  // no line through one bin; the band table never asks for it
    if (lo >= 0 && lo < kCurveBins) binGain[lo] = gLower;
    return;
  }
  const double slope = (gLower - gUpper) / static_cast<double>(lo - hi);
  const double intercept = gLower - lo * slope;
  for (int i = std::max(lo, 0); i <= std::min(hi, kCurveBins - 1); ++i) binGain[i] = intercept + slope * i;
}

void RecomputeCurve(const LiveEqualizer& equalizer, EqualizerCurve& curve) {
  if (equalizer.settings == nullptr) return;
  // Lowered before the settings are read: a change stored while this runs
  // raises the flag again and is picked up at the next block.
  if (equalizer.changed != nullptr) equalizer.changed->exchange(false);

  const EqualizerSettings& settings = *equalizer.settings;
  int band[kBandCount];
  for (int b = 0; b < kBandCount; ++b) band[b] = settings.bandPosition[b].load();
  const int preamp = settings.preampPosition.load();

  curve.preampGain = PositionToGain(preamp);

  // From the top down; neighbouring segments share an end bin, which the
  // lower segment writes last.
  FillCurveSegment(curve, 44056, band[Band16kHz], band[Band16kHz], 16000);
  FillCurveSegment(curve, 16000, band[Band16kHz], band[Band8kHz], 8000);
  FillCurveSegment(curve, 8000, band[Band8kHz], band[Band4kHz], 4000);
  FillCurveSegment(curve, 4000, band[Band4kHz], band[Band2kHz], 2000);
  FillCurveSegment(curve, 2000, band[Band2kHz], band[Band1kHz], 1000);
  FillCurveSegment(curve, 1000, band[Band1kHz], band[Band500Hz], 500);
  FillCurveSegment(curve, 500, band[Band500Hz], band[Band250Hz], 250);
  FillCurveSegment(curve, 250, band[Band250Hz], band[Band175Hz], 175);
  FillCurveSegment(curve, 175, band[Band175Hz], band[Band100Hz], 100);
  FillCurveSegment(curve, 100, band[Band100Hz], band[Band60Hz], 60);
  FillCurveSegment(curve, 60, band[Band60Hz], band[Band60Hz], 0);
}

}  // namespace tonvert
