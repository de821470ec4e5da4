#pragma once
// Writing the output file at its current position: a failed or short write
// or seek raises kErrWriteFile.

#include <cstdint>

namespace platform {
struct File;
}

namespace tonvert {

// Writes to the output file; raises kErrWriteFile when the file layer reports failure.
void WriteOutput(platform::File* output, const void* bytes, uint32_t count);
// Seeks the output file; raises kErrWriteFile on failure.
void SeekOutput(platform::File* output, int64_t position);

}  // namespace tonvert
