#pragma once
// EqualizerCurve: the gains derived from the equalizer settings; worker-only.

#include "core/equalizer_settings.h"

namespace tonvert {

constexpr int kCurveBins = 1024;

struct EqualizerCurve {
  double binGain[kCurveBins];
  double preampGain;
};

double PositionToGain(int position);
void FillCurveSegment(int upperHz, int upperPosition, int lowerPosition, int lowerHz);
// Rebuilds the curve from State().equalizer; lowers curveDirty first (exchange).
void RecomputeCurve();
EqualizerCurve& Curve();

}  // namespace tonvert
