#pragma once
#include "engine/stream_info.h"

namespace tonvert {

// Opens the file at `path` with a file object of its own, recognises it by its
// first four bytes and fills `info` through the right parser. False with
// lastError 103 (cannot open), 102 (short read), 105 (not RealAudio) or 108.
// Writes only lastError of ConversionState.
bool IdentifySourceFile(const char* path, StreamInfo& info);

}  // namespace tonvert
