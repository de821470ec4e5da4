#pragma once
// A sink in front of another on a thread of its own: the blocks written go
// to the next sink on that thread, in the order they were written, while
// the writing thread goes on with its own work (decoding and routing, or
// resampling). The blocks wait in a short queue, so that a changed
// equalizer setting still reaches the output within a few blocks, and a
// stream of huge blocks holds little memory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/bounded_queue.h"
#include "core/error_code.h"
#include "core/pcm_sink.h"

namespace platform {
struct Thread;
}

namespace tonvert {

// A decoded block is typically a tenth of a second of audio or less. The
// queue holds at most kQueueSlots blocks and, beyond its first block, at most
// kQueueBytes bytes, so that a block waits only briefly before it goes on.
constexpr int kQueueSlots = 16;
constexpr size_t kQueueBytes = size_t{4} << 20;

class QueuedSink final : public PcmSink {
 public:
  // The blocks written go to `next` on the thread once Start has started it,
  // on the writing thread otherwise.
  explicit QueuedSink(PcmSink& next);
  ~QueuedSink();  // ends a thread still running, as Abandon does
  QueuedSink(const QueuedSink&) = delete;
  QueuedSink& operator=(const QueuedSink&) = delete;

  // Returns whether the thread runs (false when none can be started).
  bool Start();
  bool Running() const { return thread_ != nullptr; }

  // Copies the block into the queue, waiting for room. Returns the thread's
  // failure, if it has failed.
  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override;
  // Lets the thread write what is queued and waits for its end; then the
  // next sink ends. Returns the thread's failure, if any, whether the stream
  // is whole or stopped; the next sink then does not end.
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override;
  // The queued blocks are still written unless the thread has failed, and
  // any failure of the thread is dropped.
  void Abandon() override;

 private:
  struct Block {
    std::vector<uint8_t> bytes;  // keeps its capacity from block to block
  };

  static void WriteQueued(void* self);
  // Ends the thread after the queue has drained (or the thread has failed);
  // returns the thread's failure.
  ErrorCode Join();

  PcmSink& next_;
  platform::Thread* thread_ = nullptr;
  BoundedQueue<Block> queue_;
};

}  // namespace tonvert
