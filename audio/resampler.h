#pragma once
// Resampling to 44100 Hz by linear interpolation, with the FFT equalizer on
// 1024-sample blocks, hop 512, crossfaded.

#include <cstdint>
#include <vector>

#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

// Allocates and resets both channels and computes the equalizer curve.
void SetUpResampler(const StreamInfo& info);

// One channel's samples (16-bit little-endian, or 8-bit) in; the returned
// block holds outCount 44100 Hz samples at its start.
std::vector<int16_t> ResampleChannel(int channel, const uint8_t* data, uint32_t byteCount, const StreamInfo& info,
                                     int& outCount);

// The end of the stream, also at a stop: the pending samples and the
// crossfade tail go to the sink, so that the output lasts as long as the
// source; then both channels are released. Returns the bytes handed on.
uint32_t FlushResampler(platform::File* output, const StreamInfo& info);

// Releases both channels without a final pass.
void ReleaseResampler();

// Builds count stereo frames, hands them to the sink, returns 4 * count.
uint32_t InterleaveChannels(platform::File* output, const int16_t* left, const int16_t* right, int count);

}  // namespace tonvert
