#pragma once
// The resampler's work in two halves, so that the blocks of several passes
// can run at once: planning a pass of one channel (the book-keeping, in
// stream order, on one thread) and running its blocks (on any thread). The
// passes are joined in order by crossfading each one's first half with the
// tail of the one before. On one thread or on several, every output of the
// resampler is made this way.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/error_code.h"

namespace tonvert {

constexpr int kResamplerHop = 512;

// The equalizer's gains as one block uses them (see resampler.cpp).
struct BlockGains;

struct ResamplerPass {
  // What its blocks read: the channel's buffer from index `first` on.
  std::vector<int16_t> source;
  int32_t first = 0;
  double base = 0;                       // the first output's position in that buffer
  const double* sourceOffset = nullptr;  // output t lies at base + sourceOffset[t]
  int blockCount = 0;
  int keep = 0;  // outputs kept: blockCount * 512, fewer at the end of the stream
  bool equalize = false;
  std::shared_ptr<const BlockGains> gains;
  // What they make: blockCount * 512 outputs, the first 512 not yet crossfaded,
  // and the second half of the last block, the next pass's crossfade tail.
  std::vector<int16_t> out;
  int16_t lastHalf[kResamplerHop] = {};
};

// Runs the pass's blocks into its out and lastHalf; touches nothing else,
// so passes may run on several threads at once. kErrOutOfMemory when the
// thread has no arrays for the FFT.
[[nodiscard]] ErrorCode RunPass(ResamplerPass& pass);

}  // namespace tonvert
