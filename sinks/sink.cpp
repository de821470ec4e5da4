#include "sinks/sink.h"

#include "core/error_code.h"
#include "platform/file.h"

namespace tonvert {

void WriteOutput(platform::File* output, const void* bytes, uint32_t count) {
  if (count == 0) return;
  if (!platform::FileWrite(output, bytes, count)) RaiseError(kErrWriteFile);
}

void SeekOutput(platform::File* output, int64_t position) {
  if (!platform::FileSeek(output, position, platform::SeekOrigin::Begin)) RaiseError(kErrWriteFile);
}

}  // namespace tonvert
