#include "audio/parallel_resampling.h"

#include <algorithm>

#include "audio/resampler.h"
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

}  // namespace

int ResamplingWorkers(int processors) { return processors <= 1 ? 0 : std::min(processors, kMostWorkers); }

ParallelResampling::ParallelResampling(const StreamInfo& info, Resampler& resampler, PcmSink& next)
    : passes_(info, resampler),
      resampler_(resampler),
      next_(next),
      queue_(QueueLimits{.slots = kMostUnits,
                         .weight = kMostBlocks,
                         .parts = passes_.Channels(),
                         .consumerRun = kJoinRun,
                         .workerRun = kWakeRun}) {}

ParallelResampling::~ParallelResampling() { StopThreads(true); }

bool ParallelResampling::Start(int workers) {
  if (!threads_.empty() || workers < 1) return !threads_.empty();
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

void ParallelResampling::Work(void* self) {
  // The passes are this worker's until it takes the next ones.
  static_cast<ParallelResampling*>(self)->queue_.RunWorker(CdPasses::Run);
}

void ParallelResampling::JoinAll(void* self) {
  ParallelResampling& parallel = *static_cast<ParallelResampling*>(self);
  parallel.queue_.RunConsumer([&parallel](PassUnit& unit) { return parallel.HandOn(unit); });
}

ErrorCode ParallelResampling::HandOn(PassUnit& unit) {
  frames_.clear();
  passes_.Join(unit, frames_);
  return frames_.empty() ? kNoError : next_.Write(frames_.data(), static_cast<uint32_t>(frames_.size()));
}

ErrorCode ParallelResampling::OpenUnit() {
  if (open_ != nullptr) return kNoError;
  // A free unit is the decoding thread's until it is pushed.
  return queue_.WaitForRoom(open_);
}

void ParallelResampling::PushOpenUnit() {
  if (open_ == nullptr || open_->blocks == 0) return;
  const int blocks = open_->blocks;
  open_ = nullptr;
  queue_.Push(static_cast<uint64_t>(blocks));
}

ErrorCode ParallelResampling::Write(const uint8_t* pcm, uint32_t byteCount) {
  if (threads_.empty()) return kErrStartThread;  // not started: nothing to plan for
  uint32_t remaining = 0;
  if (const ErrorCode code = passes_.BeginBlock(byteCount, remaining)) return code;
  do {
    uint32_t added = 0;
    if (const ErrorCode code = OpenUnit()) return code;
    if (const ErrorCode code = passes_.PlanNext(*open_, pcm, remaining, added)) return code;
    pcm += static_cast<size_t>(added) * passes_.FrameBytes();
    remaining -= added;
    if (open_->blocks >= kUnitBlocks) PushOpenUnit();
  } while (remaining > 0);
  return kNoError;
}

ErrorCode ParallelResampling::Finish(StreamEnd end) {
  if (!threads_.empty()) {
    ErrorCode planned = OpenUnit();
    if (planned == kNoError) planned = passes_.PlanEnd(*open_);
    if (planned == kNoError) PushOpenUnit();
    StopThreads(planned != kNoError);
    resampler_.Release();
    // A kept file missing a run of its frames would pass for whole: a
    // failure counts also after a stop.
    if (planned != kNoError) return planned;
    if (const ErrorCode code = queue_.Failure()) return code;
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
  // Everyone drains what is left and ends, or ends at once.
  if (drop) {
    queue_.Drop();
  } else {
    queue_.Close();
  }
  for (platform::Thread* thread : threads_) platform::ThreadJoin(thread);
  threads_.clear();
  open_ = nullptr;
  queue_.ReleaseItems();
}

}  // namespace tonvert
