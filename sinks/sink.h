#pragma once
// Handing PCM to the job's sink: written at the current position of the
// output file for the file sinks (a failed or short write raises 104), or
// queued for playback (PlaybackWrite).

#include <cstdint>

namespace platform {
struct File;
}

namespace tonvert {

void HandToSink(platform::File* output, const uint8_t* bytes, uint32_t count);

// Writes to the output file; raises 104 when the file layer reports failure.
void WriteOutput(platform::File* output, const void* bytes, uint32_t count);
// Seeks the output file; raises 104 on failure.
void SeekOutput(platform::File* output, int64_t position);

}  // namespace tonvert
