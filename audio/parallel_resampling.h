#pragma once
// "Resample for CD" on several threads. The decoding thread appends each
// decoded block to the resampler and plans its passes, which is only
// book-keeping; worker threads run the passes' blocks, the two channels of
// a stereo source apart; a joining thread crossfades the passes in order,
// interleaves the channels and hands the frames to the next sink. The bytes
// are those the mode stage makes on one thread (audio/pass_unit.h).
//
// The passes wait in a short queue of units, each the passes of both
// channels over some kUnitBlocks blocks, so that a thread is woken only
// once for many small decoded blocks. The queue holds at most kMostUnits
// units and, beyond the first, kMostBlocks blocks, so that memory stays
// small and an equalizer change, which a pass takes up when it is planned,
// reaches the output within that many blocks and one unit more. A shallower
// queue (eight units of 32 blocks) kept the decoding thread waiting for room
// a fifth of its time while the workers and the joining thread idled: the
// stages run in bursts, and the queue takes them up.

#include <cstdint>
#include <vector>

#include "audio/bounded_queue.h"
#include "audio/pass_unit.h"
#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "core/stream_info.h"

namespace platform {
struct Thread;
}

namespace tonvert {

class Resampler;

constexpr int kUnitBlocks = 64;
constexpr int kMostUnits = 16;
constexpr int kMostBlocks = 1024;

// The worker threads worth starting on `processors`: none on a single one,
// where everything runs on the decoding thread.
int ResamplingWorkers(int processors);

class ParallelResampling final : public PcmSink {
 public:
  // `resampler` is set up already.
  ParallelResampling(const StreamInfo& info, Resampler& resampler, PcmSink& next);
  ~ParallelResampling();  // ends threads still running, as Abandon does, without ending the next sink
  ParallelResampling(const ParallelResampling&) = delete;
  ParallelResampling& operator=(const ParallelResampling&) = delete;

  // Starts the workers and the joining thread; false, with none running,
  // when they cannot all be started.
  bool Start(int workers);

  // Plans the block's passes, waiting for room in the queue. Returns the
  // failure of the threads, if they have failed.
  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override;
  // The resampler's last outputs, every pass joined and handed on, the
  // threads ended; then the next sink ends. Returns a failure of the
  // threads, also after a stop.
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override;
  // Drops the passes not yet handed on, ends the threads, releases the
  // resampler; then the next sink is abandoned.
  void Abandon() override;

 private:
  static void Work(void* self);
  static void JoinAll(void* self);
  // Makes open_ the unit the next passes are planned into: the open one, or
  // a free one, which may mean waiting for room.
  ErrorCode OpenUnit();
  // Pushes the open unit when it has blocks.
  void PushOpenUnit();
  ErrorCode HandOn(PassUnit& unit);
  // Lets the threads end, after the queue has drained unless `drop`.
  void StopThreads(bool drop);

  CdPasses passes_;
  Resampler& resampler_;
  PcmSink& next_;
  std::vector<platform::Thread*> threads_;
  BoundedQueue<PassUnit> queue_;
  PassUnit* open_ = nullptr;     // the decoding thread's unit being planned
  std::vector<uint8_t> frames_;  // the joining thread's interleaved output
};

}  // namespace tonvert
