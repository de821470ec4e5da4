#pragma once
// "Resample for CD" as the resampler's passes over both channels of a
// stream: planned into units in stream order, each channel's passes run
// (on any thread), the units joined in order into interleaved 16-bit stereo
// frames. The mode stage does the three on its own thread, one pass after
// another; ParallelResampling plans on the decoding thread, runs the passes
// on worker threads and joins them on a thread of its own. The frames are
// the same either way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/resampler_pass.h"
#include "core/error_code.h"
#include "core/stream_info.h"

namespace tonvert {

class Resampler;

struct PassUnit {
  std::vector<ResamplerPass> pass[2];  // keep their arrays from use to use
  int passes = 0;                      // the passes in use, the same number in both channels
  int blocks = 0;                      // blocks of one channel's passes
};

class CdPasses {
 public:
  // `resampler` is set up already.
  CdPasses(const StreamInfo& info, Resampler& resampler);

  int Channels() const { return channels_; }
  uint32_t FrameBytes() const { return frameBytes_; }

  // The frames of a decoded block of byteCount bytes, once the resampler has
  // accepted the call (see Resampler::BeginCall).
  [[nodiscard]] ErrorCode BeginBlock(uint32_t byteCount, uint32_t& frames);
  // Plans the next pass of each channel into the unit, from the `remaining`
  // frames at pcm; `added` receives the frames taken. Called until the
  // block's frames are taken, at least once. A pass without blocks is not
  // kept: the unit may stay as it was.
  [[nodiscard]] ErrorCode PlanNext(PassUnit& unit, const uint8_t* pcm, uint32_t remaining, uint32_t& added);
  // The final pass of each channel at the end of the stream, also at a stop.
  [[nodiscard]] ErrorCode PlanEnd(PassUnit& unit);
  // Runs one channel's passes of the unit; touches nothing else, so that
  // the channels may run on two threads at once.
  [[nodiscard]] static ErrorCode Run(PassUnit& unit, int side);
  // Joins the run passes in order and appends their frames to `frames`; the
  // unit is empty again.
  void Join(PassUnit& unit, std::vector<uint8_t>& frames);
  // Run and Join on the calling thread.
  [[nodiscard]] ErrorCode RunAndJoin(PassUnit& unit, std::vector<uint8_t>& frames);

 private:
  ErrorCode Plan(PassUnit& unit, const uint8_t* pcm, uint32_t remaining, bool end, uint32_t& added);

  StreamInfo info_;
  int channels_;
  uint32_t frameBytes_;
  Resampler& resampler_;
};

}  // namespace tonvert
