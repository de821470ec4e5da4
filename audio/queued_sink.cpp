#include "audio/queued_sink.h"

#include "platform/thread.h"

namespace tonvert {

// The thread is woken for half a queue of blocks (or of bytes), so that it
// then writes several before it waits again.
QueuedSink::QueuedSink(PcmSink& next)
    : next_(next), queue_(QueueLimits{.slots = kQueueSlots, .weight = kQueueBytes, .consumerRun = kQueueSlots / 2}) {}

QueuedSink::~QueuedSink() {
  if (thread_ != nullptr) static_cast<void>(Join());
}

bool QueuedSink::Start() {
  if (thread_ != nullptr) return true;
  thread_ = platform::ThreadStartJoinable(WriteQueued, this);
  return thread_ != nullptr;
}

void QueuedSink::WriteQueued(void* self) {
  QueuedSink& sink = *static_cast<QueuedSink*>(self);
  sink.queue_.RunConsumer([&sink](Block& block) {
    return sink.next_.Write(block.bytes.data(), static_cast<uint32_t>(block.bytes.size()));
  });
}

ErrorCode QueuedSink::Join() {
  queue_.Close();
  platform::ThreadJoin(thread_);
  thread_ = nullptr;
  queue_.ReleaseItems();
  return queue_.Failure();
}

ErrorCode QueuedSink::Write(const uint8_t* pcm, uint32_t byteCount) {
  if (thread_ == nullptr) return next_.Write(pcm, byteCount);
  Block* block = nullptr;
  if (const ErrorCode code = queue_.WaitForRoom(block)) return code;
  // A free slot is the writing thread's until it is pushed.
  if (const ErrorCode code = WithinMemory([&]() -> ErrorCode {
        block->bytes.assign(pcm, pcm + byteCount);
        return kNoError;
      })) {
    return code;
  }
  queue_.Push(byteCount);
  return kNoError;
}

ErrorCode QueuedSink::Finish(StreamEnd end) {
  // A block lost on the thread fails a stopped stream too: what it keeps
  // would not be what was converted.
  if (thread_ != nullptr) {
    if (const ErrorCode code = Join()) return code;
  }
  return next_.Finish(end);
}

void QueuedSink::Abandon() {
  if (thread_ != nullptr) static_cast<void>(Join());
  next_.Abandon();
}

}  // namespace tonvert
