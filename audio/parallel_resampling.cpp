#include "audio/parallel_resampling.h"

#include <algorithm>
#include <new>

#include "audio/resampler.h"
#include "audio/vector_ops.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace tonvert {
namespace {

// Past four, the decoder and the joining thread set the pace.
constexpr int kMostWorkers = 4;
// Finished units the joining thread is woken for, and waiting units a
// worker is woken for.
constexpr int kJoinRun = 2;
constexpr int kWakeRun = 2;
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

void LockQuickly(std::mutex& lock) {
  for (int i = 0; i < kLockTries; ++i) {
    if (lock.try_lock()) return;
    Pause();
  }
  lock.lock();
}

std::unique_lock<std::mutex> HoldQuickly(std::mutex& lock) {
  LockQuickly(lock);
  return std::unique_lock<std::mutex>(lock, std::adopt_lock);
}

// Wakes a thread waiting on `waiting` once the held lock is free, so that
// it does not sleep on the lock again, and takes the lock back.
void WakeOutsideLock(std::unique_lock<std::mutex>& hold, std::condition_variable& waiting) {
  hold.unlock();
  waiting.notify_one();
  hold = HoldQuickly(*hold.mutex());
}

}  // namespace

int ResamplingWorkers() {
  const int processors = platform::ProcessorCount();
  return processors <= 1 ? 0 : std::min(processors, kMostWorkers);
}

ParallelResampling::ParallelResampling(const StreamInfo& info, Resampler& resampler, PcmSink& next)
    : info_(info), channels_(info.channels == 1 ? 1 : 2), resampler_(resampler), next_(next) {}

ParallelResampling::~ParallelResampling() { StopThreads(true); }

bool ParallelResampling::Start(int workers) {
  if (!threads_.empty() || workers < 1) return !threads_.empty();
  unit_.reset(new (std::nothrow) Unit[kMostUnits]);
  if (unit_ == nullptr) return false;
  workers_ = workers;
  for (int t = 0; t <= workers; ++t) {
    platform::Thread* thread = platform::ThreadStartJoinable(t == 0 ? JoinAll : Work, this);
    if (thread == nullptr) {
      StopThreads(true);
      return false;
    }
    threads_.push_back(thread);
  }
  return true;
}

void ParallelResampling::Work(void* self) { static_cast<ParallelResampling*>(self)->RunWorker(); }
void ParallelResampling::JoinAll(void* self) { static_cast<ParallelResampling*>(self)->RunJoiner(); }

void ParallelResampling::Fail(ErrorCode code) {
  // Under lock_.
  if (!failed_) failure_ = code;
  failed_ = true;
  work_.notify_all();
  joined_.notify_all();
  room_.notify_all();
}

void ParallelResampling::RunWorker() {
  std::unique_lock<std::mutex> hold = HoldQuickly(lock_);
  for (;;) {
    while (dispatched_ == planned_ && !noMoreUnits_ && !drop_ && !failed_) {
      ++idleWorkers_;
      work_.wait(hold);
      --idleWorkers_;
    }
    if (drop_ || failed_ || dispatched_ == planned_) return;
    const uint64_t number = dispatched_;
    Unit& unit = unit_[number % kMostUnits];
    const int side = unit.started++;
    if (unit.started == channels_) ++dispatched_;
    hold.unlock();
    // The passes are this worker's until they are counted finished.
    ErrorCode code = kNoError;
    for (int p = 0; p < unit.passes && code == kNoError; ++p) code = RunPass(unit.pass[side][p]);
    hold = HoldQuickly(lock_);
    if (code != kNoError) {
      Fail(code);
      return;
    }
    if (++unit.finished == channels_ && joinerWaits_ && JoinerHasWork()) WakeOutsideLock(hold, joined_);
  }
}

void ParallelResampling::RunJoiner() {
  std::unique_lock<std::mutex> hold = HoldQuickly(lock_);
  for (;;) {
    const auto nextReady = [this] {
      return handedOn_ < planned_ && unit_[handedOn_ % kMostUnits].finished == channels_;
    };
    while (!nextReady() && !(noMoreUnits_ && handedOn_ == planned_) && !drop_ && !failed_) {
      joinerWaits_ = true;
      joined_.wait(hold);
      joinerWaits_ = false;
    }
    if (drop_ || failed_ || !nextReady()) return;
    Unit& unit = unit_[handedOn_ % kMostUnits];
    hold.unlock();
    ErrorCode code = kNoError;
    try {
      code = HandOn(unit);
    } catch (const std::bad_alloc&) {  // no exception may leave this thread
      code = kErrOutOfMemory;
    }
    hold = HoldQuickly(lock_);
    if (code != kNoError) {
      Fail(code);
      return;
    }
    blocksInRing_ -= unit.blocks;
    unit.passes = 0;
    unit.blocks = 0;
    unit.started = 0;
    unit.finished = 0;
    ++handedOn_;
    const bool halfEmpty = planned_ - handedOn_ <= kMostUnits / 2 && blocksInRing_ <= kMostBlocks / 2;
    if (plannerWaits_ && halfEmpty) WakeOutsideLock(hold, room_);
  }
}

ErrorCode ParallelResampling::HandOn(Unit& unit) {
  size_t frames = 0;
  for (int p = 0; p < unit.passes; ++p) {
    ResamplerPass& left = unit.pass[0][p];
    ResamplerPass& right = unit.pass[channels_ - 1][p];
    for (int c = 0; c < channels_; ++c) resampler_.JoinPass(c, unit.pass[c][p]);
    // Both channels have been fed alike, so the counts agree.
    const size_t count = static_cast<size_t>(std::min(left.keep, right.keep));
    frames_.resize((frames + count) * 4);
    InterleaveInto(left.out.data(), right.out.data(), count, frames_.data() + frames * 4);
    frames += count;
  }
  return frames > 0 ? next_.Write(frames_.data(), static_cast<uint32_t>(frames * 4)) : kNoError;
}

bool ParallelResampling::JoinerHasWork() const {
  // Under lock_. The joining thread is woken for a run of finished units,
  // not for each, unless the decoding side waits for room or nothing more
  // comes.
  int ready = 0;
  for (uint64_t n = handedOn_; n < planned_ && unit_[n % kMostUnits].finished == channels_; ++n) ++ready;
  return ready >= kJoinRun || (ready > 0 && (plannerWaits_ || noMoreUnits_));
}

ErrorCode ParallelResampling::OpenUnit() {
  if (open_ != nullptr) return kNoError;
  std::unique_lock<std::mutex> hold = HoldQuickly(lock_);
  const auto full = [this] {
    return planned_ - handedOn_ == kMostUnits || (planned_ > handedOn_ && blocksInRing_ >= kMostBlocks);
  };
  while (full() && !failed_) {
    plannerWaits_ = true;
    // What fills the ring must be moving.
    for (int w = WorkersToWake(1); w > 0; --w) work_.notify_one();
    if (joinerWaits_ && JoinerHasWork()) joined_.notify_one();
    room_.wait(hold);
    plannerWaits_ = false;
  }
  if (failed_) return failure_;
  // A free unit is the decoding thread's until it is committed.
  open_ = &unit_[planned_ % kMostUnits];
  return kNoError;
}

ErrorCode ParallelResampling::PlanPasses(const uint8_t* pcm, uint32_t remaining, bool end, uint32_t& added) {
  added = 0;
  if (const ErrorCode code = OpenUnit()) return code;
  Unit& unit = *open_;
  try {
    for (int c = 0; c < channels_; ++c) {
      std::vector<ResamplerPass>& passes = unit.pass[c];
      if (passes.size() <= static_cast<size_t>(unit.passes)) passes.emplace_back();
      if (end) {
        resampler_.PlanEnd(c, info_, passes[unit.passes]);
      } else if (const ErrorCode code =
                     resampler_.PlanPass(c, pcm, channels_, remaining, info_, passes[unit.passes], added)) {
        return code;
      }
    }
  } catch (const std::bad_alloc&) {  // the passes' arrays
    return kErrOutOfMemory;
  }
  // A pass without blocks leaves nothing to run: its place is taken again.
  if (unit.pass[0][unit.passes].blockCount > 0) {
    unit.blocks += unit.pass[0][unit.passes].blockCount;
    ++unit.passes;
  }
  return kNoError;
}

void ParallelResampling::Commit(bool last) {
  Unit* unit = open_;
  int wake = 0;
  {
    LockQuickly(lock_);
    std::lock_guard<std::mutex> hold(lock_, std::adopt_lock);
    if (unit != nullptr && unit->blocks > 0) {
      open_ = nullptr;
      ++planned_;
      blocksInRing_ += unit->blocks;
    }
    if (last) {
      // Everyone drains what is left and ends.
      noMoreUnits_ = true;
      work_.notify_all();
      joined_.notify_all();
      return;
    }
    wake = WorkersToWake(kWakeRun);
  }
  // Woken once the lock is free, a worker does not sleep on it again.
  for (; wake > 0; --wake) work_.notify_one();
}

int ParallelResampling::WorkersToWake(int leastWaiting) const {
  // Under lock_. Waking a thread is a system call, and costly: workers are
  // woken for a run of waiting units, and only as many as the waiting
  // channels outnumber the workers awake, which take the next pass without
  // waiting once they are done with theirs.
  const int units = static_cast<int>(planned_ - dispatched_);
  if (units < leastWaiting) return 0;
  const int waiting = units * channels_;
  const int awake = workers_ - idleWorkers_;
  return std::clamp(waiting - awake, 0, idleWorkers_);
}

ErrorCode ParallelResampling::Write(const uint8_t* pcm, uint32_t byteCount) {
  if (threads_.empty()) return kErrStartThread;  // not started: nothing to plan for
  const uint32_t bytesPerSample = info_.bitsPerSample == 8 ? 1 : 2;
  const uint32_t frameBytes = bytesPerSample * static_cast<uint32_t>(channels_);
  uint32_t remaining = byteCount / frameBytes;
  for (int c = 0; c < channels_; ++c) {
    if (const ErrorCode code = resampler_.BeginCall(c, remaining, info_)) return code;
  }
  do {
    uint32_t added = 0;
    if (const ErrorCode code = PlanPasses(pcm, remaining, false, added)) return code;
    pcm += static_cast<size_t>(added) * frameBytes;
    remaining -= added;
    if (open_->blocks >= kUnitBlocks) Commit(false);
  } while (remaining > 0);
  return kNoError;
}

ErrorCode ParallelResampling::Finish(StreamEnd end) {
  if (!threads_.empty()) {
    uint32_t added = 0;
    const ErrorCode planned = PlanPasses(nullptr, 0, true, added);
    if (planned == kNoError) Commit(true);
    StopThreads(planned != kNoError);
    resampler_.Release();
    // A kept file missing a run of its frames would pass for whole: a
    // failure counts also after a stop.
    if (planned != kNoError) return planned;
    if (failed_) return failure_;
  }
  return next_.Finish(end);
}

void ParallelResampling::Abandon() {
  StopThreads(true);
  resampler_.Release();
  next_.Abandon();
}

void ParallelResampling::StopThreads(bool drop) {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    noMoreUnits_ = true;
    if (drop) drop_ = true;
  }
  work_.notify_all();
  joined_.notify_all();
  room_.notify_all();
  for (platform::Thread* thread : threads_) platform::ThreadJoin(thread);
  threads_.clear();
}

}  // namespace tonvert
