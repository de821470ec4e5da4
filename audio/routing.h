#pragma once
// Output mode routing: every decoded block passes through RouteBlock.

#include <cstdint>
#include <vector>

#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

// Hands the block to the sink in the job's output form; returns the bytes
// handed on.
uint32_t RouteBlock(platform::File* output, const uint8_t* pcm, const StreamInfo& info, uint32_t byteCount);

// Copies one channel (firstIndex 0 left, 1 right) out of an interleaved
// stereo block; byteCount becomes the channel block's size (half).
std::vector<uint8_t> SplitChannel(const uint8_t* pcm, int firstIndex, const StreamInfo& info, uint32_t& byteCount);

}  // namespace tonvert
