#include "sinks/sink.h"

#include "core/conversion_state.h"
#include "platform/file.h"
#include "sinks/playback.h"

namespace tonvert {

void WriteOutput(platform::File* output, const void* bytes, uint32_t count) {
  if (count == 0) return;
  if (!platform::FileWrite(output, bytes, count)) RaiseError(kErrWriteFile);
}

void SeekOutput(platform::File* output, int64_t position) {
  if (!platform::FileSeek(output, position, platform::SeekOrigin::Begin)) RaiseError(kErrWriteFile);
}

void HandToSink(platform::File* output, const uint8_t* bytes, uint32_t count) {
  if (State().outputSink == OutputSink::Playback) {
    PlaybackWrite(bytes, count);
  } else {
    WriteOutput(output, bytes, count);
  }
}

}  // namespace tonvert
