#pragma once
// Small helpers shared by the resampler tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "audio/resampler.h"
#include "core/equalizer_settings.h"
#include "core/stream_info.h"
#include "platform/file.h"
#include "tests/support/job_harness.h"

namespace tonvert::test {

// The handle a job's resampler gets: the test front end's settings and their flag.
inline LiveEqualizer FrontEndEqualizer() {
  return LiveEqualizer{&test::FrontEnd().equalizer, &test::FrontEnd().curveDirty};
}

// The resampler the tests of one program drive call by call, bound to the
// settings as a job's is.
inline Resampler& TestResampler() {
  static Resampler resampler(FrontEndEqualizer());
  return resampler;
}
inline ErrorCode SetUpResampler(const StreamInfo& info) { return TestResampler().SetUp(info); }
inline void ReleaseResampler() { TestResampler().Release(); }
inline ResamplerChannelView InspectResamplerChannel(int channel) { return TestResampler().Inspect(channel); }
// The call's output; its code goes to *code when asked for.
inline std::vector<int16_t> ResampleChannel(int channel, const uint8_t* data, uint32_t byteCount,
                                            const StreamInfo& info, int& outCount, ErrorCode* code = nullptr) {
  std::vector<int16_t> out;
  const ErrorCode result = TestResampler().ResampleChannel(channel, data, byteCount, info, out, outCount);
  if (code != nullptr) *code = result;
  return out;
}
// The flush written to `output`; returns the bytes written.
inline uint32_t FlushResampler(platform::File* output, const StreamInfo& info) {
  std::vector<uint8_t> bytes;
  if (TestResampler().Flush(info, bytes) != kNoError) return 0;
  if (!bytes.empty()) platform::FileWrite(output, bytes.data(), bytes.size());
  return static_cast<uint32_t>(bytes.size());
}

inline StreamInfo ResamplerStream(uint16_t sampleRate, uint16_t bitsPerSample = 16, uint16_t channels = 1) {
  StreamInfo info;
  std::memset(&info, 0, sizeof info);
  info.sampleRate = sampleRate;
  info.bitsPerSample = bitsPerSample;
  info.channels = channels;
  return info;
}

inline std::vector<uint8_t> LittleEndian(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return bytes;
}

// One 16-bit call; returns only the valid output samples.
inline std::vector<int16_t> Feed(int channel, const std::vector<int16_t>& samples, const StreamInfo& info) {
  const std::vector<uint8_t> bytes = LittleEndian(samples);
  int outCount = -1;
  std::vector<int16_t> out =
      ResampleChannel(channel, bytes.data(), static_cast<uint32_t>(bytes.size()), info, outCount);
  out.resize(static_cast<size_t>(outCount));
  return out;
}

inline std::vector<int16_t> RandomSamples(size_t count, uint32_t seed, int low = -32768, int high = 32767) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> value(low, high);
  std::vector<int16_t> samples(count);
  for (int16_t& s : samples) s = static_cast<int16_t>(value(generator));
  return samples;
}

// A smooth signal (a few sines), so that equalized output stays far from
// the clipping limits.
inline std::vector<int16_t> SineMix(size_t count, int sampleRate, size_t start = 0) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(start + i) / sampleRate;
    const double v = 6000 * std::sin(2 * 3.14159265358979 * 440 * t) + 3000 * std::sin(2 * 3.14159265358979 * 95 * t) +
                     2000 * std::sin(2 * 3.14159265358979 * 5100 * t);
    samples[i] = static_cast<int16_t>(v);
  }
  return samples;
}

// Stores the slider positions (preamp, bands from 60 Hz up) and the flag as
// the equalizer panel does, then raises curveDirty.
inline void StoreEqualizer(int preamp, const int bands[kBandCount], bool enabled) {
  EqualizerSettings& settings = test::FrontEnd().equalizer;
  settings.preampPosition = preamp;
  for (int b = 0; b < kBandCount; ++b) settings.bandPosition[b] = bands[b];
  settings.enabled = enabled;
  test::FrontEnd().curveDirty = true;
}

}  // namespace tonvert::test
