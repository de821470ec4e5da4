#pragma once
// Which deinterleaver a stream names. "genr" (cook, ATRAC3) and "vbrs"/"vbrf"
// (AAC's frames of varying size) have readers of their own; every other name
// ("Int0", "Int4", "sipr", and version-4 streams) keeps the geometry the
// interleave factor gives.

#include "core/stream_info.h"

namespace tonvert {

bool UsesGenericInterleaver(const StreamInfo& info);  // "genr"
bool HasVariableFrames(const StreamInfo& info);       // "vbrs", "vbrf"

}  // namespace tonvert
