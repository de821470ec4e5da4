#pragma once
// Moving 16-bit samples between one channel and interleaved stereo frames,
// eight at a time where the processor has SSE2 (every x86-64 has). Integer
// moves only: the lanes give what the plain loops give.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tonvert {

// One side (0 left, 1 right) of count stereo frames of little-endian 16-bit
// samples.
inline void SplitSide16(const uint8_t* frames, int side, uint32_t count, int16_t* dest) {
  uint32_t i = 0;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 8 <= count; i += 8) {
    // Four frames a vector: the left sample in the low half of each 32-bit lane.
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 4 * i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 4 * i + 16));
    if (side == 0) {
      a = _mm_slli_epi32(a, 16);
      b = _mm_slli_epi32(b, 16);
    }
    // Sign-extended to 32 bits, the samples pack back without saturating.
    a = _mm_srai_epi32(a, 16);
    b = _mm_srai_epi32(b, 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_packs_epi32(a, b));
  }
#endif
  const uint8_t* sample = frames + 2 * side;
  for (; i < count; ++i) {
    dest[i] = static_cast<int16_t>(static_cast<uint16_t>(sample[4 * i] | (sample[4 * i + 1] << 8)));
  }
}

// count stereo frames of little-endian 16-bit samples, left first.
inline void InterleaveInto(const int16_t* left, const int16_t* right, size_t count, uint8_t* frames) {
  size_t i = 0;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 8 <= count; i += 8) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 4 * i), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 4 * i + 16), _mm_unpackhi_epi16(l, r));
  }
#endif
  for (; i < count; ++i) {
    const uint16_t l = static_cast<uint16_t>(left[i]);
    const uint16_t r = static_cast<uint16_t>(right[i]);
    frames[4 * i] = static_cast<uint8_t>(l & 0xFF);
    frames[4 * i + 1] = static_cast<uint8_t>(l >> 8);
    frames[4 * i + 2] = static_cast<uint8_t>(r & 0xFF);
    frames[4 * i + 3] = static_cast<uint8_t>(r >> 8);
  }
}

}  // namespace tonvert
