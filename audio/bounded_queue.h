#pragma once
// A bounded queue between threads. One thread (the producer) fills free
// slots and pushes them in order; one thread (the consumer) takes them in
// the same order. Between the two, worker threads may each run one part of
// a slot (the channels of the resampler's passes): the consumer then takes
// a slot only once every part of it has run.
//
// At most `slots` items wait and, beyond the first, at most `weight` of
// them (bytes, blocks), so that memory stays small and what is pushed
// reaches the consumer soon. A failure of any side, a close (the items
// queued still go through) or a drop (they do not) wakes every side.
//
// Waking a thread is a system call, and costly: the consumer is woken for a
// run of ready items, the producer once the queue is half empty, and only as
// many idle workers as the waiting parts outnumber the workers awake, which
// take the next part without waiting once they are done with theirs. The
// producer, before it waits for room, wakes whoever can make it.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/error_code.h"

namespace tonvert {

struct QueueLimits {
  int slots = 16;
  uint64_t weight = 1;  // beyond the first item; at least 1
  int parts = 0;        // the worker parts of each item; 0 without workers
  int consumerRun = 1;  // ready items the consumer is woken for
  int workerRun = 1;    // waiting items idle workers are woken for
};

// The one fence of the queue's threads: no exception may leave a thread,
// and a failed allocation of the stage it runs is that stage's
// kErrOutOfMemory.
template <typename Step>
ErrorCode WithinMemory(Step&& step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
}

// The counting, waiting and waking of a BoundedQueue, by slot index.
class QueueControl {
 public:
  explicit QueueControl(const QueueLimits& limits);
  QueueControl(const QueueControl&) = delete;
  QueueControl& operator=(const QueueControl&) = delete;

  // The producer: the next free slot, waiting for room; the queue's failure
  // once it has failed. The slot is the producer's until it is pushed.
  [[nodiscard]] ErrorCode WaitForRoom(int& slot);
  void Push(uint64_t weight);

  // A worker: counts the part it held (slot >= 0) as run, then takes the
  // next part, waiting for one; false when the worker is to end. The part
  // is the worker's until it calls again.
  struct Part {
    int slot = -1;
    int index = 0;
  };
  bool NextPart(Part& part);

  // The consumer: frees the slot it held (slot >= 0), then takes the oldest
  // one once it is ready, waiting for it; false when the consumer is to end.
  bool NextFront(int& slot);

  // Every side ends; WaitForRoom returns the first code from now on.
  void Fail(ErrorCode code);
  // Nothing more is pushed: the items queued still go through, then the
  // workers and the consumer end.
  void Close();
  // The workers and the consumer end at once; what is queued is dropped.
  void Drop();
  ErrorCode Failure();

 private:
  struct SlotCount {
    uint64_t weight = 0;
    int started = 0;   // parts taken by a worker
    int finished = 0;  // parts run
  };

  void End(bool drop);
  bool Full() const;
  bool HalfEmpty() const;
  bool Ready(uint64_t item) const;
  bool ConsumerHasWork() const;
  int WorkersToWake(int leastWaiting) const;

  const QueueLimits limits_;
  std::vector<SlotCount> count_;
  std::mutex lock_;
  std::condition_variable room_;   // the producer waits for a free slot
  std::condition_variable work_;   // workers wait for parts
  std::condition_variable front_;  // the consumer waits for the oldest item
  // Items numbered in push order, counted since the start.
  uint64_t pushed_ = 0;
  uint64_t dispatched_ = 0;  // the first item with a part no worker has taken
  uint64_t popped_ = 0;      // items the consumer is done with (their slots are free)
  uint64_t weight_ = 0;      // of the items pushed and not popped
  int workers_ = 0;          // worker threads taking parts
  int idleWorkers_ = 0;
  bool producerWaits_ = false;
  bool consumerWaits_ = false;
  bool closed_ = false;
  bool dropped_ = false;
  bool failed_ = false;
  ErrorCode failure_ = kNoError;
};

template <typename Item>
class BoundedQueue {
 public:
  explicit BoundedQueue(const QueueLimits& limits)
      : control_(limits), item_(std::make_unique<Item[]>(static_cast<size_t>(limits.slots))), slots_(limits.slots) {}

  // The producer's side (see QueueControl).
  [[nodiscard]] ErrorCode WaitForRoom(Item*& item) {
    int slot = -1;
    const ErrorCode code = control_.WaitForRoom(slot);
    item = code == kNoError ? &item_[slot] : nullptr;
    return code;
  }
  void Push(uint64_t weight) { control_.Push(weight); }

  // A worker thread's loop: run(item, part) for each part it takes, until
  // the queue ends; a failed part fails the queue.
  template <typename Run>
  void RunWorker(Run&& run) {
    QueueControl::Part part;
    while (control_.NextPart(part)) {
      if (const ErrorCode code = WithinMemory([&] { return run(item_[part.slot], part.index); })) {
        control_.Fail(code);
        return;
      }
    }
  }

  // The consumer thread's loop: handle(item) for each item in order, until
  // the queue ends; a failed item fails the queue.
  template <typename Handle>
  void RunConsumer(Handle&& handle) {
    int slot = -1;
    while (control_.NextFront(slot)) {
      if (const ErrorCode code = WithinMemory([&] { return handle(item_[slot]); })) {
        control_.Fail(code);
        return;
      }
    }
  }

  void Close() { control_.Close(); }
  void Drop() { control_.Drop(); }
  ErrorCode Failure() { return control_.Failure(); }

  // Once no thread uses the queue any more: every item back to its first
  // state, its arrays released.
  void ReleaseItems() {
    for (int s = 0; s < slots_; ++s) item_[s] = Item();
  }

 private:
  QueueControl control_;
  std::unique_ptr<Item[]> item_;
  int slots_;
};

}  // namespace tonvert
