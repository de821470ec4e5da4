#pragma once
// PcmSink: where a stage of the job hands its PCM. The readers write the
// decoded blocks into the first sink of the job's chain; each stage writes
// into the next; the last is the WAV file or the playback device. A failure
// returns its code, which each stage passes on; nothing more is written
// after one.

#include <cstdint>

#include "core/error_code.h"

namespace tonvert {

// How the stream ended: read to its end, or cut short by a stop request
// (a file still keeps what was converted up to it).
enum class StreamEnd : int {
  Whole,
  Stopped,
};

class PcmSink {
 public:
  [[nodiscard]] virtual ErrorCode Write(const uint8_t* pcm, uint32_t count) = 0;
  // The end of the stream: what a stage holds goes on, then the next ends.
  [[nodiscard]] virtual ErrorCode Finish(StreamEnd end) = 0;
  // A failed job: what a stage holds is dropped and nothing more is written.
  virtual void Abandon() = 0;

 protected:
  ~PcmSink() = default;
};

}  // namespace tonvert
