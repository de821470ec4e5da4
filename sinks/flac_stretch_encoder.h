#pragma once
// One FLAC stream encoded on several threads: the samples are cut into
// stretches of whole blocks, each stretch is encoded by a libFLAC encoder of
// its own (on a worker thread, or on the calling thread where none runs),
// and the frames come out in order, renumbered as one stream. The MD5 of
// the samples is summed here, as they arrive.
//
// The worker threads start once a second stretch begins: a stream of one
// stretch or less is encoded on the calling thread alone.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/error_code.h"
#include "sinks/flac_frames.h"
#include "sinks/md5.h"
#include "sinks/pcm_format.h"

namespace platform {
struct Thread;
}

namespace tonvert {

struct FlacStretch;
struct FlacStretchCoder;

// Where the joined frames go, in order; false when the output failed.
class FlacFrameOutput {
 public:
  virtual bool PutFrame(const uint8_t* bytes, size_t count) = 0;

 protected:
  ~FlacFrameOutput() = default;
};

class FlacStretchEncoder {
 public:
  // `blockSize` is the encoders' block size; a stretch holds `stretchBlocks`
  // blocks; at most `threads` workers run.
  FlacStretchEncoder(const PcmFormat& format, int compressionLevel, uint32_t blockSize, uint32_t stretchBlocks,
                     int threads, FlacFrameOutput& output);
  ~FlacStretchEncoder();  // the workers are stopped; nothing more is put out
  FlacStretchEncoder(const FlacStretchEncoder&) = delete;
  FlacStretchEncoder& operator=(const FlacStretchEncoder&) = delete;

  // kErrOutOfMemory when the stretches cannot be had.
  ErrorCode SetUp();
  // Takes whole sample frames in the WAV layout.
  ErrorCode Take(const uint8_t* pcm, uint32_t frames);
  // Encodes what is held and puts out every frame left.
  ErrorCode Finish();
  // Nothing more is encoded or put out.
  void Cancel();

  // The STREAMINFO's figures, once finished.
  const FlacStreamSummary& Summary() const { return summary_; }
  // Worker threads running (0: everything is encoded on the calling thread).
  int WorkersRunning() const { return static_cast<int>(workers_.size()); }

 private:
  static void Work(void* self);
  void RunWorker();
  // Encodes one stretch with `coder`; false on a failure, its code in the stretch.
  bool EncodeStretch(FlacStretchCoder& coder, FlacStretch& stretch);
  // Hands the stretch being filled on: to the workers, or encoded here.
  ErrorCode Submit(bool last);
  // Puts out the finished stretches in order, waiting for those numbered
  // below `waitThrough`.
  ErrorCode PutOutFinished(uint64_t waitThrough);
  ErrorCode PutOut(FlacStretch& stretch);
  void StartWorkers();
  void StopWorkers();
  FlacStretch& Slot(uint64_t sequence);

  const PcmFormat format_;
  const int compressionLevel_;
  const uint32_t blockSize_;
  const uint32_t stretchFrames_;
  const int threads_;
  FlacFrameOutput& output_;

  std::unique_ptr<FlacStretch[]> slots_;
  size_t slotCount_ = 0;
  std::unique_ptr<FlacStretchCoder> ownCoder_;  // the calling thread's encoder, made when first needed
  std::unique_ptr<uint8_t[]> renumbered_;       // one frame as it is put out
  size_t frameBound_ = 0;
  std::unique_ptr<uint8_t[]> signedBytes_;  // 8-bit samples as the MD5 sums them

  std::mutex lock_;
  std::condition_variable queued_;    // a stretch to encode, or the end
  std::condition_variable finished_;  // a stretch encoded
  std::vector<platform::Thread*> workers_;
  bool workersTried_ = false;  // started once: where none could be, the calling thread encodes
  uint64_t submitted_ = 0;     // stretches handed on
  uint64_t taken_ = 0;         // stretches a worker took
  bool quitting_ = false;
  std::atomic<bool> cancelled_{false};  // read by the workers between chunks

  uint64_t putOut_ = 0;  // stretches put out, on the calling thread
  uint64_t frameNumber_ = 0;
  ErrorCode failure_ = kNoError;
  Md5 md5_;
  FlacStreamSummary summary_;
};

}  // namespace tonvert
