#pragma once
// The stream geometries the block readers can decode without reading or
// writing outside their buffers.

#include <cstdint>

#include "core/stream_info.h"
#include "decoding/interleaver.h"

namespace tonvert {

constexpr uint32_t kFrameBufferBytes = 1024;    // one reassembled .ra frame
constexpr uint32_t kGatherBufferBytes = 20000;  // one reordered .rm group

// A stream whose frames arrive in interleaved groups of interleaveFactor.
// Frames of varying size come a block a packet, whatever the factor says.
inline bool IsInterleaved(const StreamInfo& info) { return info.interleaveFactor != 1 && !HasVariableFrames(info); }

// False for a layout the readers cannot handle (the job then fails with kErrUnsupportedLayout):
// a PCM format other than 1 or 2 channels of 8 or 16 bits at a nonzero rate;
// a zero interleaveFactor; a .ra stream with a zero frame, or interleaved
// other than 12 frames of 228 bytes; an interleaved .rm stream
// with a zero frameSize, or a group that does not fit the gather buffer or
// whose slices do not fit the slice tables.
bool StreamLayoutSupported(const StreamInfo& info);

}  // namespace tonvert
