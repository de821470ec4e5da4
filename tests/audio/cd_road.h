#pragma once
// "Resample for CD" on either road, driven in this process as a job's chain
// drives it, for tests that measure what comes out: tones in, the left
// channel of the 44100 Hz frames out, and the measures taken of them.

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "audio/sinc_stage.h"
#include "core/equalizer_settings.h"
#include "core/stream_info.h"

namespace tonvert::test {

StreamInfo CdSource(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample = 16);

// `frames` interleaved frames of `info` (16-bit, or 8-bit when it says so)
// through the road into 44100 Hz stereo; `equalizer` may be null (off). The
// left channel comes back; `frameCount` receives the frames made.
std::vector<double> ResampleToCd(const StreamInfo& info, const std::vector<int16_t>& frames, ResamplerKind road,
                                 const EqualizerSettings* equalizer, uint64_t* frameCount = nullptr);

// `seconds` of a tone of `amplitude` at `hz`, one channel at `rate` Hz.
std::vector<int16_t> Tone(double hz, double amplitude, uint32_t rate, double seconds);

// The component at `hz` in `signal` (at 44100 Hz), amplitude and phase, over
// a Hann window that skips the first and last `margin` samples.
std::complex<double> ToneComponent(const std::vector<double>& signal, double hz, size_t margin = 8192);
inline double ToneAmplitude(const std::vector<double>& signal, double hz) {
  return std::abs(ToneComponent(signal, hz));
}

// The magnitude spectrum of `count` samples from `first` on, Blackman-Harris
// windowed, one value a bin of 44100 / count Hz, scaled so that a tone of
// amplitude A shows about A at its peak.
std::vector<double> Spectrum(const std::vector<double>& signal, size_t first, size_t count);

inline double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace tonvert::test
