#pragma once
// Resampling to 44100 Hz by linear interpolation, with the FFT equalizer on
// 1024-sample blocks, hop 512, crossfaded. One Resampler a job: it owns both
// channels' buffers and the equalizer curve; the FFT plans are the process's.
// The work is done in passes, each planned in stream order, run (on any
// thread) and joined in order (audio/resampler_pass.h); the calls that take
// and give whole channel blocks do the three in turn.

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
struct ResamplerPass;

class Resampler {
 public:
  // The equalizer's settings are read at the set-up and again by the next
  // pass planned after each change; without settings nothing is equalized.
  explicit Resampler(LiveEqualizer equalizer = {});
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Allocates and resets both channels and computes the equalizer curve;
  // kErrUnsupportedLayout for a rate of 0, kErrOutOfMemory without FFT plans.
  [[nodiscard]] ErrorCode SetUp(const StreamInfo& info);

  // One channel's samples (16-bit little-endian, or 8-bit) in, its passes
  // run and joined here; `out` holds outCount 44100 Hz samples at its start.
  // kErrUnsupportedLayout, with nothing taken, for a call that would make
  // more than an int of output.
  [[nodiscard]] ErrorCode ResampleChannel(int channel, const uint8_t* data, uint32_t byteCount, const StreamInfo& info,
                                          std::vector<int16_t>& out, int& outCount);

  // The end of the stream, also at a stop, on this thread: the pending
  // samples and the crossfade tail as interleaved stereo frames, so that
  // the output lasts as long as the source, into `out`; then both channels
  // are released. Nothing when the resampler is not set up; kErrOutOfMemory,
  // with nothing handed on, when the final pass has no arrays to run in.
  [[nodiscard]] ErrorCode Flush(const StreamInfo& info, std::vector<uint8_t>& out);

  // The passes, planned in stream order, run on any thread (RunPass) and
  // joined in order, channel by channel.
  // Refuses, as ResampleChannel does, a call of `samples` a channel that
  // could make more outputs than an int holds, and a resampler not set up.
  [[nodiscard]] ErrorCode BeginCall(int channel, uint32_t samples, const StreamInfo& info);
  // Appends up to one pass of the call's `remaining` samples, taken from
  // frames on (stride 1) or one side of stereo frames (stride 2: channel 0
  // left, 1 right), and plans that pass into `pass`; the channel moves on
  // past its outputs. `added` receives the samples taken; the pass may have
  // no blocks. Called until the call's samples are taken, at least once.
  [[nodiscard]] ErrorCode PlanPass(int channel, const uint8_t* frames, int stride, uint32_t remaining,
                                   const StreamInfo& info, ResamplerPass& pass, uint32_t& added);
  // The final pass of a channel at the end of the stream (see Flush).
  void PlanEnd(int channel, const StreamInfo& info, ResamplerPass& pass);
  // Crossfades the run pass's first half with the channel's tail, which
  // becomes the second half of the pass's last block.
  void JoinPass(int channel, ResamplerPass& pass);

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
