#pragma once
// Gathers small blocks into large ones for the next sink: a stage behind a
// queue that takes each block as one item (a codec frame's PCM can be a few
// hundred bytes) otherwise wakes its thread for every frame.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pcm_sink.h"

namespace tonvert {

class GatheringSink final : public PcmSink {
 public:
  // Blocks go on once `bytes` or more are gathered, and at the end.
  GatheringSink(PcmSink& next, size_t bytes) : next_(next), bytes_(bytes) {}

  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override;
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override;
  void Abandon() override;

 private:
  ErrorCode HandOn();

  PcmSink& next_;
  size_t bytes_;
  std::vector<uint8_t> gathered_;
};

}  // namespace tonvert
