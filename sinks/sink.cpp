#include "sinks/sink.h"

#include "platform/file.h"

namespace tonvert {

ErrorCode WriteOutput(platform::File* output, const void* bytes, uint32_t count) {
  if (count == 0) return kNoError;
  return platform::FileWrite(output, bytes, count) ? kNoError : kErrWriteFile;
}

ErrorCode SeekOutput(platform::File* output, int64_t position) {
  return platform::FileSeek(output, position, platform::SeekOrigin::Begin) ? kNoError : kErrWriteFile;
}

}  // namespace tonvert
