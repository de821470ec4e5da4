#include "audio/routing_thread.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "audio/routing.h"
#include "core/conversion_state.h"
#include "core/error_code.h"
#include "platform/thread.h"
#include "sinks/sink.h"

namespace tonvert {
namespace {

// A decoded block is typically a tenth of a second of audio or less. The
// queue holds at most kQueueSlots blocks and, beyond its first block, at most
// kQueueBytes bytes, so that a block waits only briefly before it is routed
// and a stream of huge blocks holds little memory.
constexpr int kQueueSlots = 16;
constexpr size_t kQueueBytes = size_t{4} << 20;

struct Block {
  std::vector<uint8_t> bytes;  // keeps its capacity from block to block
  uint32_t count = 0;
};

// What one job's run of the queue starts from: a fresh record at each start.
struct QueueRun {
  platform::File* output = nullptr;
  StreamInfo info{};  // the routing thread's own copy
  int first = 0;  // the oldest queued block
  int queued = 0;
  size_t queuedBytes = 0;
  bool noMoreBlocks = false;
  // Waking a thread is a system call. A waiting side is woken only once the
  // queue is half full (the router) or half empty (the decoder), so that it
  // then runs for several blocks before it waits again.
  bool routerWaits = false;
  bool decoderWaits = false;
  bool failed = false;
  ErrorCode failure = kNoError;
  uint32_t handedOn = 0;  // written by the routing thread, read after the join

  bool Full() const { return queued == kQueueSlots || (queued > 0 && queuedBytes >= kQueueBytes); }
  bool HalfFull() const { return queued >= kQueueSlots / 2 || queuedBytes >= kQueueBytes / 2; }
};

// The lock, the wake-up and the slots outlive the runs.
struct RoutingQueue : QueueRun {
  platform::Thread* thread = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  Block slot[kQueueSlots];
};

RoutingQueue& Queue() {
  static RoutingQueue queue;
  return queue;
}

void Route(void*) {
  RoutingQueue& queue = Queue();
  for (;;) {
    const Block* block = nullptr;
    {
      std::unique_lock<std::mutex> hold(queue.lock);
      while (queue.queued == 0 && !queue.noMoreBlocks) {
        queue.routerWaits = true;
        queue.changed.wait(hold);
        queue.routerWaits = false;
      }
      if (queue.queued == 0) return;
      block = &queue.slot[queue.first];
    }
    // The block is ours until it leaves the queue: the decoder fills only free slots.
    ErrorCode code = kNoError;
    const bool failed = CatchFailure(
        [&queue, block] { queue.handedOn += RouteBlock(queue.output, block->bytes.data(), queue.info, block->count); },
        code);
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.first = (queue.first + 1) % kQueueSlots;
    --queue.queued;
    queue.queuedBytes -= block->count;
    if (failed) {
      queue.failed = true;
      queue.failure = code;
    }
    if (queue.decoderWaits && (!queue.HalfFull() || failed)) queue.changed.notify_all();
    if (failed) return;  // nothing more reaches the sink
  }
}

// Ends the thread after the queue has drained (or routing has failed);
// returns whether routing failed.
bool JoinRoutingThread(RoutingQueue& queue) {
  {
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.noMoreBlocks = true;
  }
  queue.changed.notify_all();
  platform::ThreadJoin(queue.thread);
  queue.thread = nullptr;
  for (Block& block : queue.slot) std::vector<uint8_t>().swap(block.bytes);
  return queue.failed;
}

}  // namespace

bool StartRoutingThread(platform::File* output, const StreamInfo& info) {
  RoutingQueue& queue = Queue();
  if (queue.thread != nullptr) return true;
  const ConversionState& state = State();
  if (!WritesFile(state.outputSink) || state.outputMode != OutputMode::ResampleForCD) return false;
  QueueRun run;
  run.output = output;
  run.info = info;
  static_cast<QueueRun&>(queue) = run;
  queue.thread = platform::ThreadStartJoinable(Route, nullptr);
  return queue.thread != nullptr;
}

bool RoutingOnItsOwnThread() { return Queue().thread != nullptr; }

void HandOverBlock(const uint8_t* pcm, uint32_t byteCount) {
  RoutingQueue& queue = Queue();
  int free = 0;
  {
    std::unique_lock<std::mutex> hold(queue.lock);
    while (queue.Full() && !queue.failed) {
      queue.decoderWaits = true;
      queue.changed.wait(hold);
      queue.decoderWaits = false;
    }
    if (queue.failed) RaiseError(queue.failure);
    free = (queue.first + queue.queued) % kQueueSlots;
  }
  // A free slot is the decoder's until it is queued.
  Block& block = queue.slot[free];
  try {
    block.bytes.assign(pcm, pcm + byteCount);
  } catch (const std::bad_alloc&) {
    RaiseError(kErrOutOfMemory);
  }
  block.count = byteCount;
  std::lock_guard<std::mutex> hold(queue.lock);
  ++queue.queued;
  queue.queuedBytes += byteCount;
  if (queue.routerWaits && queue.HalfFull()) queue.changed.notify_all();
}

uint32_t FinishRoutingThread() {
  RoutingQueue& queue = Queue();
  if (queue.thread == nullptr) return 0;
  if (JoinRoutingThread(queue)) RaiseError(queue.failure);
  return queue.handedOn;
}

uint32_t EndRoutingThread() {
  RoutingQueue& queue = Queue();
  if (queue.thread == nullptr) return 0;
  JoinRoutingThread(queue);
  return queue.handedOn;
}

}  // namespace tonvert
