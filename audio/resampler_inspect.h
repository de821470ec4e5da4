#pragma once
// A copy of one resampler channel's state, for tests and diagnostics.

#include <cstdint>
#include <vector>

namespace tonvert {

struct ResamplerChannelView {
  bool setUp = false;  // the pair is set up (both channels exist)
  std::vector<int16_t> samples;
  int32_t readPosition = 0;
  int32_t pendingCount = 0;
  std::vector<int16_t> overlapTail;
  int32_t fraction = 0;  // the next output's position past readPosition, in 44100ths
};

}  // namespace tonvert
