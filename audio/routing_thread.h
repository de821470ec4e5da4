#pragma once
// Routing beside decoding: while the decoder, which is serial, decodes the
// next frames, a thread of its own resamples the blocks already decoded and
// writes them. The blocks wait in a short queue, so that a changed equalizer
// setting still reaches the output within a few blocks of the decoder, and
// the blocks reach the sink in the order they were decoded.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/error_code.h"
#include "core/pcm_sink.h"

namespace platform {
struct Thread;
}

namespace tonvert {

// A decoded block is typically a tenth of a second of audio or less. The
// queue holds at most kQueueSlots blocks and, beyond its first block, at most
// kQueueBytes bytes, so that a block waits only briefly before it is routed
// and a stream of huge blocks holds little memory.
constexpr int kQueueSlots = 16;
constexpr size_t kQueueBytes = size_t{4} << 20;

class RoutingThread : public PcmSink {
 public:
  // The blocks written go to `next` on the thread once Start has started it,
  // on the writing thread otherwise.
  explicit RoutingThread(PcmSink& next);
  ~RoutingThread();  // ends a thread still running, as Abandon does
  RoutingThread(const RoutingThread&) = delete;
  RoutingThread& operator=(const RoutingThread&) = delete;

  // Returns whether the thread runs (false when none can be started).
  bool Start();
  bool Running() const { return thread_ != nullptr; }

  // Copies the block into the queue, waiting for room. Returns the routing
  // thread's failure, if it has failed.
  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override;
  // Lets the thread route what is queued and waits for its end; then the
  // next sink ends. Returns the thread's failure, if any, whether the stream
  // is whole or stopped; the next sink then does not end.
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override;
  // The queued blocks are still routed unless routing has failed, and any
  // failure of the thread is dropped.
  void Abandon() override;

 private:
  struct Block {
    std::vector<uint8_t> bytes;  // keeps its capacity from block to block
    uint32_t count = 0;
  };

  static void Route(void* self);
  void RouteQueued();
  // Ends the thread after the queue has drained (or routing has failed);
  // returns whether routing failed.
  bool Join();
  bool Full() const { return queued_ == kQueueSlots || (queued_ > 0 && queuedBytes_ >= kQueueBytes); }
  bool HalfFull() const { return queued_ >= kQueueSlots / 2 || queuedBytes_ >= kQueueBytes / 2; }

  PcmSink& next_;
  platform::Thread* thread_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  Block slot_[kQueueSlots];
  int first_ = 0;  // the oldest queued block
  int queued_ = 0;
  size_t queuedBytes_ = 0;
  bool noMoreBlocks_ = false;
  // Waking a thread is a system call. A waiting side is woken only once the
  // queue is half full (the router) or half empty (the decoder), so that it
  // then runs for several blocks before it waits again.
  bool routerWaits_ = false;
  bool decoderWaits_ = false;
  bool failed_ = false;
  ErrorCode failure_ = kNoError;
};

}  // namespace tonvert
