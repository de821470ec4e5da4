#pragma once
// Output mode routing: the stage of the job's chain that puts each decoded
// block into the job's output form and hands it to the next sink.

#include <cstdint>
#include <optional>
#include <vector>

#include "audio/pass_unit.h"
#include "core/output_types.h"
#include "core/pcm_sink.h"
#include "core/stream_info.h"

namespace tonvert {

class Resampler;

class ModeStage final : public PcmSink {
 public:
  // `resampler` is set up already when the mode resamples; otherwise unused.
  ModeStage(OutputMode mode, const StreamInfo& info, Resampler* resampler, PcmSink& next);

  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override;
  // Resampling: the resampler's last outputs, then the next sink ends.
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override;
  void Abandon() override;

 private:
  // Resampling: each pass planned, run and joined here, in turn.
  [[nodiscard]] ErrorCode Resample(const uint8_t* pcm, uint32_t byteCount);

  OutputMode mode_;
  StreamInfo info_;  // the stage's own copy
  Resampler* resampler_;
  PcmSink& next_;
  std::optional<CdPasses> passes_;  // when the mode resamples
  PassUnit unit_;
  std::vector<uint8_t> frames_;  // a decoded block's frames, handed on at once
};

// Copies one channel (firstIndex 0 left, 1 right) out of an interleaved
// stereo block; byteCount becomes the channel block's size (half).
std::vector<uint8_t> SplitChannel(const uint8_t* pcm, int firstIndex, const StreamInfo& info, uint32_t& byteCount);

}  // namespace tonvert
