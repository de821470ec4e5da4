#pragma once
// Resampling to 44100 Hz by linear interpolation, with the FFT equalizer on
// 1024-sample blocks, hop 512, crossfaded. One Resampler a job: it owns both
// channels' buffers and the equalizer curve; the FFT plans are the process's.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/equalizer_curve.h"
#include "audio/resampler_inspect.h"
#include "core/equalizer_settings.h"
#include "core/error_code.h"
#include "core/stream_info.h"

namespace tonvert {

struct ResamplerPair;

class Resampler {
 public:
  // The equalizer's settings are read at the set-up and again at the next
  // block after each change; without settings nothing is equalized.
  explicit Resampler(LiveEqualizer equalizer = {});
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Allocates and resets both channels and computes the equalizer curve;
  // kErrUnsupportedLayout for a rate of 0, kErrOutOfMemory without FFT plans.
  [[nodiscard]] ErrorCode SetUp(const StreamInfo& info);

  // One channel's samples (16-bit little-endian, or 8-bit) in; `out` holds
  // outCount 44100 Hz samples at its start. kErrUnsupportedLayout, with
  // nothing taken, for a call that would make more than an int of output.
  [[nodiscard]] ErrorCode ResampleChannel(int channel, const uint8_t* data, uint32_t byteCount, const StreamInfo& info,
                                          std::vector<int16_t>& out, int& outCount);

  // The end of the stream, also at a stop: the pending samples and the
  // crossfade tail as interleaved stereo frames, so that the output lasts as
  // long as the source; then both channels are released. Nothing when the
  // resampler is not set up.
  std::vector<uint8_t> Flush(const StreamInfo& info);

  // Releases both channels without a final pass.
  void Release();

  // A copy of one channel's state, for tests and diagnostics.
  ResamplerChannelView Inspect(int channel) const;
  // The curve the blocks use now.
  const EqualizerCurve& Curve() const;

 private:
  std::unique_ptr<ResamplerPair> pair_;
};

// Builds count stereo frames of little-endian 16-bit samples.
std::vector<uint8_t> InterleaveChannels(const int16_t* left, const int16_t* right, int count);

}  // namespace tonvert
