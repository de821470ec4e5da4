#pragma once
#include "audio/equalizer_settings.h"

namespace tonvert {

double PositionToGain(int position);
void FillCurveSegment(int upperHz, int upperPosition, int lowerPosition, int lowerHz);
// Rebuilds the curve from State().equalizer; lowers curveDirty first (exchange).
void RecomputeCurve();
EqualizerCurve& Curve();

}  // namespace tonvert
