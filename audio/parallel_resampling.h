#pragma once
// "Resample for CD" on several threads. The decoding thread appends each
// decoded block to the resampler and plans its passes, which is only
// book-keeping; worker threads run the passes' blocks, the two channels of
// a stereo source apart; a joining thread crossfades the passes in order,
// interleaves the channels and hands the frames to the next sink. The bytes
// are those the mode stage makes on one thread.
//
// The passes wait in a short ring of units, each the passes of both
// channels over some kUnitBlocks blocks, so that a thread is woken only
// once for many small decoded blocks. The ring holds at most kMostUnits
// units and, beyond the first, kMostBlocks blocks, so that memory stays
// small and an equalizer change, which a pass takes up when it is planned,
// reaches the output within that many blocks and one unit more. A shallower
// ring (eight units of 32 blocks) kept the decoding thread waiting for room
// a fifth of its time while the workers and the joining thread idled: the
// stages run in bursts, and the ring takes them up.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/resampler_pass.h"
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

// The worker threads worth starting on this machine: none on a single
// processor, where everything runs on the decoding thread.
int ResamplingWorkers();

class ParallelResampling : public PcmSink {
 public:
  // `resampler` is set up already.
  ParallelResampling(const StreamInfo& info, Resampler& resampler, PcmSink& next);
  ~ParallelResampling();  // ends threads still running, as Abandon does, without ending the next sink
  ParallelResampling(const ParallelResampling&) = delete;
  ParallelResampling& operator=(const ParallelResampling&) = delete;

  // Starts the workers and the joining thread; false, with none running,
  // when they cannot all be started.
  bool Start(int workers);

  // Plans the block's passes, waiting for room in the ring. Returns the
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
  struct Unit {
    std::vector<ResamplerPass> pass[2];  // keep their arrays from use to use
    int passes = 0;    // the passes in use, the same number in both channels
    int blocks = 0;    // blocks of one channel's passes
    int started = 0;   // channels taken by a worker
    int finished = 0;  // channels run
  };

  static void Work(void* self);
  static void JoinAll(void* self);
  void RunWorker();
  void RunJoiner();
  // Makes open_ the unit the next passes are planned into: the open one, or
  // a free one, which may mean waiting for room.
  ErrorCode OpenUnit();
  // Plans the next pass of each channel, or at the end the final ones, into
  // the open unit; `added` receives the samples taken (see
  // Resampler::PlanPass).
  ErrorCode PlanPasses(const uint8_t* pcm, uint32_t remaining, bool end, uint32_t& added);
  // Queues the open unit when it has blocks; the last one ends the stream.
  void Commit(bool last);
  ErrorCode HandOn(Unit& unit);
  bool JoinerHasWork() const;
  // How many idle workers to wake for the units waiting (see the .cpp).
  int WorkersToWake(int leastWaiting) const;
  // Lets the threads end, after the ring has drained unless `drop`.
  void StopThreads(bool drop);
  void Fail(ErrorCode code);

  StreamInfo info_;
  int channels_;
  Resampler& resampler_;
  PcmSink& next_;
  std::vector<platform::Thread*> threads_;
  std::unique_ptr<Unit[]> unit_;
  std::vector<uint8_t> frames_;  // the joining thread's interleaved output
  Unit* open_ = nullptr;         // the decoding thread's unit being planned

  std::mutex lock_;
  std::condition_variable work_;    // workers wait for passes
  std::condition_variable joined_;  // the joining thread waits for its next unit
  std::condition_variable room_;    // the decoding thread waits for a free unit
  // Units numbered in planning order, counted since the start.
  uint64_t planned_ = 0;     // units committed
  uint64_t dispatched_ = 0;  // the first unit with a channel no worker has taken
  uint64_t handedOn_ = 0;    // units joined and handed on (their slots are free)
  int blocksInRing_ = 0;     // blocks of the units committed and not handed on
  int workers_ = 0;
  int idleWorkers_ = 0;
  bool joinerWaits_ = false;
  bool plannerWaits_ = false;
  bool noMoreUnits_ = false;
  bool drop_ = false;
  bool failed_ = false;
  ErrorCode failure_ = kNoError;
};

}  // namespace tonvert
