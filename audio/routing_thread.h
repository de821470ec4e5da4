#pragma once
// Routing beside decoding: while the decoder, which is serial, decodes the
// next frames, a thread of its own resamples the blocks already decoded and
// writes them. The blocks wait in a short queue, so that a changed equalizer
// setting still reaches the output within a few blocks of the decoder, and
// the blocks reach the sink in the order they were decoded.

#include <cstdint>

#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

// Starts the routing thread for a job that resamples into a file; for any
// other job, or when no thread can be started, the blocks are routed on the
// decoding thread as before. Returns whether the thread runs.
bool StartRoutingThread(platform::File* output, const StreamInfo& info);

// Whether decoded blocks go to the routing thread.
bool RoutingOnItsOwnThread();

// Copies the block into the queue, waiting for room. Raises the routing
// thread's failure, if it has failed.
void HandOverBlock(const uint8_t* pcm, uint32_t byteCount);

// Lets the routing thread route what is queued and waits for its end.
// Raises its failure, if any; otherwise returns the bytes it handed on.
// Nothing happens (0) when no thread runs.
uint32_t FinishRoutingThread();

// The same for a job that has failed or stopped already: the queued blocks
// are still routed unless routing has failed, and any failure of the thread
// is dropped. Returns the bytes it handed on (0 when no thread runs).
uint32_t EndRoutingThread();

}  // namespace tonvert
