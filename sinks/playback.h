#pragma once
// The wave playback sink: two 1 MiB buffers, submitted alternately once they
// hold a quarter second; at most two queued at the device.

#include <cstdint>

#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "sinks/pcm_format.h"

namespace tonvert {

// Start of every job: no device open, fill level 0.
void ResetPlayback();
// Opens the named wave output device ("default" on ALSA) for the format;
// kErrOpenDevice when it cannot.
[[nodiscard]] ErrorCode OpenPlayback(const PcmFormat& format, const char* device);
// Gathers the block; submits a buffer past the threshold; kErrPlaySound when the
// device refuses it.
[[nodiscard]] ErrorCode PlaybackWrite(const uint8_t* block, uint32_t length);
// Returns once at most n buffers are queued.
void WaitForQueuedBuffers(int n);
// The end of a whole stream: submits what is gathered below the threshold,
// so that the file's last part plays too. A stopped stream leaves it.
[[nodiscard]] ErrorCode PlayRemainder();
// Waits for every queued buffer, releases the headers and closes the device;
// kErrPlaySound when it failed while the last buffers played. Does nothing
// when no device is open.
ErrorCode ClosePlayback();
bool PlaybackIsOpen();
// The OS's reason for the device's latest failure in this job; 0 for none.
int PlaybackLastErrno();
// The device itself failed in this job (an open or a buffer refused), as
// opposed to a failure beside it (no memory for the buffers).
bool PlaybackDeviceFailed();

// The last sink of a Playback job: every block goes to PlaybackWrite; a
// whole stream plays its remainder. The job closes the device.
class PlaybackSink : public PcmSink {
 public:
  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override {
    if (const ErrorCode code = PlaybackWrite(pcm, count)) return code;
    played_ += count;
    return kNoError;
  }
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override {
    return end == StreamEnd::Whole ? PlayRemainder() : kNoError;
  }
  void Abandon() override {}
  uint64_t DataBytes() const { return played_; }

 private:
  uint64_t played_ = 0;
};

}  // namespace tonvert
