#include "audio/routing_thread.h"

#include <new>

#include "platform/thread.h"

namespace tonvert {

RoutingThread::RoutingThread(PcmSink& next) : next_(next) {}

RoutingThread::~RoutingThread() {
  if (thread_ != nullptr) Join();
}

bool RoutingThread::Start() {
  if (thread_ != nullptr) return true;
  thread_ = platform::ThreadStartJoinable(Route, this);
  return thread_ != nullptr;
}

void RoutingThread::Route(void* self) { static_cast<RoutingThread*>(self)->RouteQueued(); }

void RoutingThread::RouteQueued() {
  for (;;) {
    const Block* block = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      while (queued_ == 0 && !noMoreBlocks_) {
        routerWaits_ = true;
        changed_.wait(hold);
        routerWaits_ = false;
      }
      if (queued_ == 0) return;
      block = &slot_[first_];
    }
    // The block is ours until it leaves the queue: the decoder fills only free slots.
    ErrorCode code = kNoError;
    try {
      code = next_.Write(block->bytes.data(), block->count);
    } catch (const std::bad_alloc&) {  // a stage's buffers: no exception may leave this thread
      code = kErrOutOfMemory;
    }
    const bool failed = code != kNoError;
    std::lock_guard<std::mutex> hold(lock_);
    first_ = (first_ + 1) % kQueueSlots;
    --queued_;
    queuedBytes_ -= block->count;
    if (failed) {
      failed_ = true;
      failure_ = code;
    }
    if (decoderWaits_ && (!HalfFull() || failed)) changed_.notify_all();
    if (failed) return;  // nothing more reaches the sink
  }
}

bool RoutingThread::Join() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    noMoreBlocks_ = true;
  }
  changed_.notify_all();
  platform::ThreadJoin(thread_);
  thread_ = nullptr;
  for (Block& block : slot_) std::vector<uint8_t>().swap(block.bytes);
  return failed_;
}

ErrorCode RoutingThread::Write(const uint8_t* pcm, uint32_t byteCount) {
  if (thread_ == nullptr) return next_.Write(pcm, byteCount);
  int free = 0;
  {
    std::unique_lock<std::mutex> hold(lock_);
    while (Full() && !failed_) {
      decoderWaits_ = true;
      changed_.wait(hold);
      decoderWaits_ = false;
    }
    if (failed_) return failure_;
    free = (first_ + queued_) % kQueueSlots;
  }
  // A free slot is the decoder's until it is queued.
  Block& block = slot_[free];
  try {
    block.bytes.assign(pcm, pcm + byteCount);
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
  block.count = byteCount;
  std::lock_guard<std::mutex> hold(lock_);
  ++queued_;
  queuedBytes_ += byteCount;
  if (routerWaits_ && HalfFull()) changed_.notify_all();
  return kNoError;
}

ErrorCode RoutingThread::Finish(StreamEnd end) {
  // A block lost on the thread fails a stopped stream too: what it keeps
  // would not be what was converted.
  if (thread_ != nullptr && Join()) return failure_;
  return next_.Finish(end);
}

void RoutingThread::Abandon() {
  if (thread_ != nullptr) Join();
  next_.Abandon();
}

}  // namespace tonvert
