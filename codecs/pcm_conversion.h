// Decoded samples to 16-bit PCM, as ffmpeg converts sample formats:
// floating point scaled by 32768, rounded to nearest (ties to even) and
// clipped to the 16-bit range; NaN gives 0. The output is little-endian.
//
// The run converters below give exactly FloatToS16 for every sample; with
// SSE2 (every x86-64) they take eight samples at a time.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace codecs {

inline int16_t FloatToS16(float sample) {
  const float scaled = sample * 32768.0f;
  if (scaled != scaled) return 0;  // NaN
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(lrintf(scaled));
}

inline void PutS16(uint8_t* p, int16_t sample) {
  const uint16_t u = static_cast<uint16_t>(sample);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}

#if defined(__SSE2__)
namespace simd {

// Four samples: NaN to zero first (the comparison is false only for NaN),
// then clipped while still floats, so that the conversion, which rounds as
// lrintf does (the current rounding mode), never sees a value out of range.
inline __m128i FourToS32(const float* in) {
  const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(32768.0f));
  const __m128 number = _mm_and_ps(scaled, _mm_cmpeq_ps(scaled, scaled));
  const __m128 clipped = _mm_min_ps(_mm_max_ps(number, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  return _mm_cvtps_epi32(clipped);
}

// Eight samples as eight 16-bit lanes; they are in range, so the saturating
// pack only narrows.
inline __m128i EightToS16(const float* in) { return _mm_packs_epi32(FourToS32(in), FourToS32(in + 4)); }

inline void Store(uint8_t* out, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

// Two channels of eight sample frames each, interleaved: 32 bytes.
inline void StoreInterleaved(uint8_t* out, __m128i left, __m128i right) {
  Store(out, _mm_unpacklo_epi16(left, right));
  Store(out + 16, _mm_unpackhi_epi16(left, right));
}

inline __m128i LoadS16(const int16_t* in) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)); }

}  // namespace simd
#endif

// count float samples, one after another, to count 16-bit samples.
inline void FloatsToS16(const float* in, size_t count, uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) simd::Store(out + 2 * i, simd::EightToS16(in + i));
#endif
  for (; i < count; ++i) PutS16(out + 2 * i, FloatToS16(in[i]));
}

// Two planes of float samples (the same plane twice duplicates a mono one) to
// frames interleaved sample frames of two 16-bit channels.
inline void FloatPlanesToS16(const float* left, const float* right, size_t frames, uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= frames; i += 8) {
    const __m128i l = simd::EightToS16(left + i);
    simd::StoreInterleaved(out + 4 * i, l, left == right ? l : simd::EightToS16(right + i));
  }
#endif
  for (; i < frames; ++i) {
    PutS16(out + 4 * i, FloatToS16(left[i]));
    PutS16(out + 4 * i + 2, FloatToS16(right[i]));
  }
}

// count 16-bit samples in the machine's order, one after another.
inline void S16ToS16(const int16_t* in, size_t count, uint8_t* out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(out, in, 2 * count);
#else
  for (size_t i = 0; i < count; ++i) PutS16(out + 2 * i, in[i]);
#endif
}

// Two planes of 16-bit samples (or the same plane twice) interleaved.
inline void S16PlanesToS16(const int16_t* left, const int16_t* right, size_t frames, uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= frames; i += 8)
    simd::StoreInterleaved(out + 4 * i, simd::LoadS16(left + i), simd::LoadS16(right + i));
#endif
  for (; i < frames; ++i) {
    PutS16(out + 4 * i, left[i]);
    PutS16(out + 4 * i + 2, right[i]);
  }
}

}  // namespace codecs
