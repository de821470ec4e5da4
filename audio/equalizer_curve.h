#pragma once
// EqualizerCurve: the gains derived from the equalizer settings, owned by the
// resampler of one job.

#include "core/equalizer_settings.h"

namespace tonvert {

constexpr int kCurveBins = 1024;

struct EqualizerCurve {
  double binGain[kCurveBins];
  double preampGain;
};

// Every gain 1.0.
EqualizerCurve NeutralCurve();

double PositionToGain(int position);
void FillCurveSegment(EqualizerCurve& curve, int upperHz, int upperPosition, int lowerPosition, int lowerHz);
// Rebuilds the curve from the live settings; lowers their flag first
// (exchange). Without settings the curve is left as it is.
void RecomputeCurve(const LiveEqualizer& equalizer, EqualizerCurve& curve);

}  // namespace tonvert
