#pragma once
// The wave playback sink: two 1 MiB buffers, submitted alternately once they
// hold a quarter second; at most two queued at the device.

#include <cstdint>

#include "sinks/pcm_format.h"

namespace tonvert {

// Start of every job: no device open, fill level 0.
void ResetPlayback();
// Opens State().playbackDevice for the format; raises 109 when it cannot.
void OpenPlayback(const PcmFormat& format);
// Gathers the block; submits a buffer past the threshold; raises 110 when the
// device refuses it.
void PlaybackWrite(const uint8_t* block, uint32_t length);
// Returns once at most n buffers are queued.
void WaitForQueuedBuffers(int n);
// The end of a whole job: submits what is gathered below the threshold, so
// that the file's last part plays too. A stop or a failure does not call it.
void PlayRemainder();
// Waits for every queued buffer, releases the headers and closes the device.
// Does nothing when no device is open.
void ClosePlayback();
bool PlaybackIsOpen();

}  // namespace tonvert
