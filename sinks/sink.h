#pragma once
// Writing the output file at its current position: a failed or short write
// or seek is kErrWriteFile.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/error_code.h"

namespace platform {
struct File;
}

namespace tonvert {

// Writes to the output file; kErrWriteFile when the file layer reports failure.
[[nodiscard]] ErrorCode WriteOutput(platform::File* output, const void* bytes, uint32_t count);
// Seeks the output file; kErrWriteFile on failure.
[[nodiscard]] ErrorCode SeekOutput(platform::File* output, int64_t position);

// Small writes gathered into blocks of 256 KiB, so that the file gets a few
// large writes rather than one a frame; a write as large as a block goes
// straight through. kErrWriteFile when the file layer fails.
class GatheredOutput {
 public:
  explicit GatheredOutput(platform::File* output);
  [[nodiscard]] ErrorCode Write(const void* bytes, size_t count);
  // Writes what is gathered. Emptied first: after a failure nothing of it
  // is written again.
  [[nodiscard]] ErrorCode Flush();
  // Forgets what is gathered (a failed job writes nothing more).
  void Drop() { pendingBytes_ = 0; }

 private:
  platform::File* output_;
  std::unique_ptr<uint8_t[]> pending_;  // allocated once
  size_t pendingBytes_ = 0;
};

}  // namespace tonvert
