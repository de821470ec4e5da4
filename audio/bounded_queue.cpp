#include "audio/bounded_queue.h"

#include <algorithm>

namespace tonvert {
namespace {

// Tries at the lock before sleeping on it: it is held for a moment only,
// and a thread that sleeps on it is woken by a system call of the thread
// that lets it go, and comes back on a processor whose caches have cooled.
// Asleep on the lock, the decoding thread took a third longer.
constexpr int kLockTries = 2000;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

std::unique_lock<std::mutex> HoldQuickly(std::mutex& lock) {
  for (int i = 0; i < kLockTries; ++i) {
    if (lock.try_lock()) return std::unique_lock<std::mutex>(lock, std::adopt_lock);
    Pause();
  }
  return std::unique_lock<std::mutex>(lock);
}

// Wakes a thread waiting on `waiting` once the held lock is free, so that
// it does not sleep on the lock again, and takes the lock back.
void WakeOutsideLock(std::unique_lock<std::mutex>& hold, std::condition_variable& waiting) {
  hold.unlock();
  waiting.notify_one();
  hold = HoldQuickly(*hold.mutex());
}

}  // namespace

QueueControl::QueueControl(const QueueLimits& limits) : limits_(limits), count_(static_cast<size_t>(limits.slots)) {}

// The helpers below run under lock_.

bool QueueControl::Full() const {
  const uint64_t queued = pushed_ - popped_;
  return queued == static_cast<uint64_t>(limits_.slots) || (queued > 0 && weight_ >= limits_.weight);
}

bool QueueControl::HalfEmpty() const {
  return pushed_ - popped_ <= static_cast<uint64_t>(limits_.slots / 2) && weight_ <= limits_.weight / 2;
}

bool QueueControl::Ready(uint64_t item) const {
  return item < pushed_ && (limits_.parts == 0 || count_[item % limits_.slots].finished == limits_.parts);
}

bool QueueControl::ConsumerHasWork() const {
  // A run of ready items, or half the weight, or any ready item when the
  // producer waits for room or nothing more comes.
  int ready = 0;
  uint64_t readyWeight = 0;
  for (uint64_t n = popped_; Ready(n) && ready < limits_.consumerRun; ++n) {
    ++ready;
    readyWeight += count_[n % limits_.slots].weight;
  }
  return ready >= limits_.consumerRun ||
         (ready > 0 && (readyWeight >= limits_.weight / 2 || producerWaits_ || closed_));
}

int QueueControl::WorkersToWake(int leastWaiting) const {
  const int items = static_cast<int>(pushed_ - dispatched_);
  if (limits_.parts == 0 || items < leastWaiting) return 0;
  const int waiting = items * limits_.parts;
  const int awake = workers_ - idleWorkers_;
  return std::clamp(waiting - awake, 0, idleWorkers_);
}

ErrorCode QueueControl::WaitForRoom(int& slot) {
  std::unique_lock<std::mutex> hold = HoldQuickly(lock_);
  while (Full() && !failed_) {
    producerWaits_ = true;
    // What empties the queue must be moving.
    for (int w = WorkersToWake(1); w > 0; --w) work_.notify_one();
    if (consumerWaits_ && ConsumerHasWork()) front_.notify_one();
    room_.wait(hold);
    producerWaits_ = false;
  }
  if (failed_) return failure_;
  slot = static_cast<int>(pushed_ % limits_.slots);
  return kNoError;
}

void QueueControl::Push(uint64_t weight) {
  int wakeWorkers = 0;
  bool wakeConsumer = false;
  {
    std::unique_lock<std::mutex> hold = HoldQuickly(lock_);
    count_[pushed_ % limits_.slots] = SlotCount{weight, 0, 0};
    ++pushed_;
    weight_ += weight;
    wakeWorkers = WorkersToWake(limits_.workerRun);
    wakeConsumer = consumerWaits_ && ConsumerHasWork();
  }
  // Woken once the lock is free, a thread does not sleep on it again.
  for (; wakeWorkers > 0; --wakeWorkers) work_.notify_one();
  if (wakeConsumer) front_.notify_one();
}

bool QueueControl::NextPart(Part& part) {
  std::unique_lock<std::mutex> hold = HoldQuickly(lock_);
  if (part.slot < 0) {
    ++workers_;
  } else if (++count_[part.slot].finished == limits_.parts && consumerWaits_ && ConsumerHasWork()) {
    WakeOutsideLock(hold, front_);
  }
  part.slot = -1;
  while (dispatched_ == pushed_ && !closed_ && !failed_) {
    ++idleWorkers_;
    work_.wait(hold);
    --idleWorkers_;
  }
  if (dropped_ || failed_ || dispatched_ == pushed_) {
    --workers_;
    return false;
  }
  part.slot = static_cast<int>(dispatched_ % limits_.slots);
  part.index = count_[part.slot].started++;
  if (count_[part.slot].started == limits_.parts) ++dispatched_;
  return true;
}

bool QueueControl::NextFront(int& slot) {
  std::unique_lock<std::mutex> hold = HoldQuickly(lock_);
  if (slot >= 0) {
    weight_ -= count_[slot].weight;
    ++popped_;
    slot = -1;
    if (producerWaits_ && HalfEmpty()) WakeOutsideLock(hold, room_);
  }
  while (!Ready(popped_) && !(closed_ && popped_ == pushed_) && !dropped_ && !failed_) {
    consumerWaits_ = true;
    front_.wait(hold);
    consumerWaits_ = false;
  }
  if (dropped_ || failed_ || !Ready(popped_)) return false;
  slot = static_cast<int>(popped_ % limits_.slots);
  return true;
}

void QueueControl::Fail(ErrorCode code) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!failed_) failure_ = code;
    failed_ = true;
  }
  room_.notify_all();
  work_.notify_all();
  front_.notify_all();
}

void QueueControl::Close() { End(false); }

void QueueControl::Drop() { End(true); }

void QueueControl::End(bool drop) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    if (drop) dropped_ = true;
  }
  room_.notify_all();
  work_.notify_all();
  front_.notify_all();
}

ErrorCode QueueControl::Failure() {
  std::lock_guard<std::mutex> hold(lock_);
  return failed_ ? failure_ : kNoError;
}

}  // namespace tonvert
