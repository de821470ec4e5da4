#pragma once
// Writing the output file at its current position: a failed or short write
// or seek raises 104.

#include <cstdint>

namespace platform {
struct File;
}

namespace tonvert {

// Writes to the output file; raises 104 when the file layer reports failure.
void WriteOutput(platform::File* output, const void* bytes, uint32_t count);
// Seeks the output file; raises 104 on failure.
void SeekOutput(platform::File* output, int64_t position);

}  // namespace tonvert
