// Decoded samples to 16-bit PCM, as ffmpeg converts sample formats:
// floating point scaled by 32768, rounded to nearest (ties to even) and
// clipped to the 16-bit range.
#pragma once

#include <math.h>
#include <stdint.h>

namespace codecs {

inline int16_t FloatToS16(float sample) {
  const float scaled = sample * 32768.0f;
  if (scaled != scaled) return 0;  // NaN
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(lrintf(scaled));
}

}  // namespace codecs
