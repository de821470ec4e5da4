#pragma once
// Writing the output file at its current position: a failed or short write
// or seek is kErrWriteFile.

#include <cstdint>

#include "core/error_code.h"

namespace platform {
struct File;
}

namespace tonvert {

// Writes to the output file; kErrWriteFile when the file layer reports failure.
[[nodiscard]] ErrorCode WriteOutput(platform::File* output, const void* bytes, uint32_t count);
// Seeks the output file; kErrWriteFile on failure.
[[nodiscard]] ErrorCode SeekOutput(platform::File* output, int64_t position);

}  // namespace tonvert
