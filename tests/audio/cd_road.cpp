/*
 * Pushes 16-bit samples through the CD resampling stages in memory and measures what comes out.
 * ResampleToCd runs an optional SincStage, then a ModeStage with its Resampler, into a LeftChannel
 * that keeps the left samples; Tone makes a test signal, and ToneComponent and Spectrum read
 * amplitudes from a result. Each stage is given the one after it, so the chain is built from its
 * end.
 */
#include "tests/audio/cd_road.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>

#include "audio/resampler.h"
#include "audio/routing.h"

namespace tonvert::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The left channel of the frames handed on.
struct LeftChannel : PcmSink {
  std::vector<double> samples;
  uint64_t frames = 0;
  ErrorCode Write(const uint8_t* pcm, uint32_t count) override {
    // A frame is two little-endian 16-bit samples, left first: bytes 00 80 make 32768, which the
    // signed cast turns into -32768. A trailing part of a frame is not carried into the next call.
    for (uint32_t i = 0; i + 4 <= count; i += 4) {
      samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(pcm[i] | (pcm[i + 1] << 8))));
    }
    frames += count / 4;
    return kNoError;
  }
  ErrorCode Finish(StreamEnd) override { return kNoError; }
  void Abandon() override {}
};

std::vector<uint8_t> Bytes(const StreamInfo& info, const std::vector<int16_t>& frames) {
  std::vector<uint8_t> bytes;
  for (int16_t s : frames) {
    if (info.bitsPerSample == 8) {
      // Keeps the high byte with its sign: -256 becomes 0xFF.
      bytes.push_back(static_cast<uint8_t>(s >> 8));
    } else {
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
  }
  return bytes;
}

}  // namespace

StreamInfo CdSource(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample) {
  StreamInfo info;
  std::memset(&info, 0, sizeof info);
  // The cast keeps 16 bits, so a rate must not exceed 65535.
  info.sampleRate = static_cast<uint16_t>(sampleRate);
  info.channels = channels;
  info.bitsPerSample = bitsPerSample;
  return info;
}

// Any failure gives an empty vector and leaves frameCount untouched.
std::vector<double> ResampleToCd(const StreamInfo& info, const std::vector<int16_t>& frames, ResamplerKind road,
                                 const EqualizerSettings* equalizer, uint64_t* frameCount) {
  std::atomic<bool> changed{false};
  Resampler resampler(LiveEqualizer{equalizer, &changed});
  // After the sinc stage, the later stages must be set up for its output format, not the source's.
  const StreamInfo resampled = road == ResamplerKind::Sinc ? SincOutputInfo(info) : info;
  LeftChannel left;
  if (resampler.SetUp(resampled) != kNoError) return {};
  ModeStage mode(OutputMode::ResampleForCD, resampled, &resampler, left);
  SincStage sinc(info, mode);
  PcmSink* first = &mode;
  if (road == ResamplerKind::Sinc) {
    if (sinc.SetUp() != kNoError) return {};
    first = &sinc;
  }
  // Blocks of the size a codec hands on, about a tenth of a second.
  const std::vector<uint8_t> bytes = Bytes(info, frames);
  const size_t frameBytes = (info.bitsPerSample == 8 ? 1 : 2) * (info.channels == 1 ? 1 : 2);
  // Whole frames only: 16-bit stereo at 44100 gives 4 * 4411 = 17644 bytes. The added 1 keeps the
  // block above zero at rates under 10, where the loop would otherwise never advance.
  const size_t block = frameBytes * (info.sampleRate / 10 + 1);
  for (size_t at = 0; at < bytes.size(); at += block) {
    const size_t count = std::min(block, bytes.size() - at);
    if (first->Write(bytes.data() + at, static_cast<uint32_t>(count)) != kNoError) return {};
  }
  if (first->Finish(StreamEnd::Whole) != kNoError) return {};
  if (frameCount != nullptr) *frameCount = left.frames;
  return left.samples;
}

std::vector<int16_t> Tone(double hz, double amplitude, uint32_t rate, double seconds) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  for (size_t n = 0; n < samples.size(); ++n) {
    samples[n] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * n / rate)));
  }
  return samples;
}

// Correlates the Hann-weighted signal with a cosine and a sine at 44100 Hz; a sine of amplitude
// 1000 gives about (0, 1000). The phase counts from the signal's start, so the margin doesn't
// shift it.
std::complex<double> ToneComponent(const std::vector<double>& signal, double hz, size_t margin) {
  if (signal.size() <= 2 * margin) return 0;
  const size_t count = signal.size() - 2 * margin;
  double re = 0, im = 0, weights = 0;
  for (size_t n = 0; n < count; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * kPi * n / count);
    const double phase = 2 * kPi * hz * static_cast<double>(margin + n) / 44100.0;
    re += w * signal[margin + n] * std::cos(phase);
    im += w * signal[margin + n] * std::sin(phase);
    weights += w;
  }
  return std::complex<double>(re, im) * (2 / weights);
}

// The caller keeps first + count within the signal. Bin k lies at k * rate / count Hz, and a sine
// centred on a bin reads as its amplitude; a constant offset reads doubled in bin 0.
std::vector<double> Spectrum(const std::vector<double>& signal, size_t first, size_t count) {
  double* in = fftw_alloc_real(count);
  fftw_complex* out = fftw_alloc_complex(count / 2 + 1);
  const fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(count), in, out, FFTW_ESTIMATE);
  double weights = 0;
  for (size_t n = 0; n < count; ++n) {
    const double x = 2 * kPi * n / count;
    const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    in[n] = w * signal[first + n];
    weights += w;
  }
  fftw_execute(plan);
  std::vector<double> magnitude(count / 2 + 1);
  for (size_t k = 0; k < magnitude.size(); ++k) magnitude[k] = 2 * std::hypot(out[k][0], out[k][1]) / weights;
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
  return magnitude;
}

}  // namespace tonvert::test
