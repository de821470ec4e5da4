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
// A worker is woken once this many blocks wait for one, so that it then runs
// several before it waits again (waking a thread is a system call).
constexpr int kWakeBlocks = 4;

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
  std::unique_lock<std::mutex> hold(lock_);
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
    // The pass is this worker's until it is counted finished.
    ErrorCode code = kNoError;
    const bool failed = CatchFailure([&unit, side] { RunPass(unit.pass[side]); }, code);
    hold.lock();
    if (failed) {
      Fail(code);
      return;
    }
    if (++unit.finished == channels_ && number == handedOn_ && joinerWaits_) joined_.notify_one();
  }
}

void ParallelResampling::RunJoiner() {
  std::unique_lock<std::mutex> hold(lock_);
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
    const bool failed = CatchFailure([this, &unit] { HandOn(unit); }, code);
    hold.lock();
    if (failed) {
      Fail(code);
      return;
    }
    blocksInRing_ -= unit.pass[0].blockCount;
    unit.started = 0;
    unit.finished = 0;
    ++handedOn_;
    const bool halfEmpty = planned_ - handedOn_ <= kMostUnits / 2 && blocksInRing_ <= kMostBlocks / 2;
    if (plannerWaits_ && halfEmpty) room_.notify_one();
  }
}

void ParallelResampling::HandOn(Unit& unit) {
  for (int c = 0; c < channels_; ++c) resampler_.JoinPass(c, unit.pass[c]);
  const ResamplerPass& left = unit.pass[0];
  const ResamplerPass& right = unit.pass[channels_ - 1];
  // Both channels have been fed alike, so the counts agree.
  const size_t count = static_cast<size_t>(std::min(left.keep, right.keep));
  if (count == 0) return;
  frames_.resize(count * 4);
  InterleaveInto(left.out.data(), right.out.data(), count, frames_.data());
  next_.Write(frames_.data(), static_cast<uint32_t>(frames_.size()));
}

ParallelResampling::Unit& ParallelResampling::FreeUnit() {
  std::unique_lock<std::mutex> hold(lock_);
  const auto full = [this] {
    return planned_ - handedOn_ == kMostUnits || (planned_ > handedOn_ && blocksInRing_ >= kMostBlocks);
  };
  while (full() && !failed_) {
    plannerWaits_ = true;
    room_.wait(hold);
    plannerWaits_ = false;
  }
  if (failed_) RaiseError(failure_);
  // A free unit is the decoding thread's until it is committed.
  return unit_[planned_ % kMostUnits];
}

void ParallelResampling::Commit(Unit& unit, bool last) {
  std::lock_guard<std::mutex> hold(lock_);
  if (unit.pass[0].blockCount > 0) {
    ++planned_;
    blocksInRing_ += unit.pass[0].blockCount;
  }
  if (last) {
    // Everyone drains what is left and ends.
    noMoreUnits_ = true;
    work_.notify_all();
    joined_.notify_all();
    return;
  }
  if (idleWorkers_ == 0) return;
  // The blocks no worker has taken yet, this unit's among them.
  int waiting = 0;
  for (uint64_t n = dispatched_; n < planned_; ++n) waiting += unit_[n % kMostUnits].pass[0].blockCount;
  if (waiting * channels_ >= kWakeBlocks) {
    for (int c = 0; c < channels_ && c < idleWorkers_; ++c) work_.notify_one();
  }
}

void ParallelResampling::Write(const uint8_t* pcm, uint32_t byteCount) {
  if (threads_.empty()) RaiseError(kErrOutOfMemory);  // not started: nothing to plan for
  const uint32_t bytesPerSample = info_.bitsPerSample == 8 ? 1 : 2;
  const uint32_t frameBytes = bytesPerSample * static_cast<uint32_t>(channels_);
  uint32_t remaining = byteCount / frameBytes;
  for (int c = 0; c < channels_; ++c) resampler_.BeginCall(c, remaining, info_);
  do {
    Unit& unit = FreeUnit();
    uint32_t added = 0;
    for (int c = 0; c < channels_; ++c) {
      added = resampler_.PlanPass(c, pcm, channels_, remaining, info_, unit.pass[c]);
    }
    pcm += static_cast<size_t>(added) * frameBytes;
    remaining -= added;
    if (unit.pass[0].blockCount > 0) Commit(unit, false);
  } while (remaining > 0);
}

void ParallelResampling::Finish(StreamEnd end) {
  if (!threads_.empty()) {
    ErrorCode code = kNoError;
    const bool planned = !CatchFailure(
        [this] {
          Unit& unit = FreeUnit();
          for (int c = 0; c < channels_; ++c) resampler_.PlanEnd(c, info_, unit.pass[c]);
          Commit(unit, true);
        },
        code);
    StopThreads(!planned);
    resampler_.Release();
    // A kept file missing a run of its frames would pass for whole: a
    // failure raises also after a stop.
    if (!planned) RaiseError(code);
    if (failed_) RaiseError(failure_);
  }
  next_.Finish(end);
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
