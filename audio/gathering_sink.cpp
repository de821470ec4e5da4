/*
 * Collects PCM bytes in one buffer and passes them on in a single write once the threshold is
 * reached; finishing first sends a shorter remainder, abandoning discards it.
 */
#include "audio/gathering_sink.h"

#include "audio/bounded_queue.h"

namespace tonvert {

ErrorCode GatheringSink::Write(const uint8_t* pcm, uint32_t count) {
  if (const ErrorCode code = WithinMemory([&] {
        gathered_.insert(gathered_.end(), pcm, pcm + count);
        return kNoError;
      })) {
    return code;
  }
  return gathered_.size() >= bytes_ ? HandOn() : kNoError;
}

ErrorCode GatheringSink::HandOn() {
  if (gathered_.empty()) return kNoError;
  const ErrorCode code = next_.Write(gathered_.data(), static_cast<uint32_t>(gathered_.size()));
  // Emptied even when the write failed, so the same bytes are not sent twice.
  gathered_.clear();
  return code;
}

ErrorCode GatheringSink::Finish(StreamEnd end) {
  if (const ErrorCode code = HandOn()) return code;
  return next_.Finish(end);
}

void GatheringSink::Abandon() {
  gathered_.clear();
  next_.Abandon();
}

}  // namespace tonvert
