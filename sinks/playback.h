#pragma once
// The wave playback sink: two 1 MiB buffers, submitted alternately once they
// hold a quarter second; at most two held by the device.

#include <cstdint>
#include <memory>

#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "sinks/pcm_format.h"

namespace platform {
struct WaveOutBackend;
struct WaveOutDevice;
}  // namespace platform

namespace tonvert {

// The last sink of a Playback job: the playback of one stream on one device,
// with everything it needs of its own, so that two can play at once. The job
// opens and closes the device; a sink still open when it goes closes it.
class PlaybackSink final : public PcmSink {
 public:
  PlaybackSink() = default;
  ~PlaybackSink();
  PlaybackSink(const PlaybackSink&) = delete;
  PlaybackSink& operator=(const PlaybackSink&) = delete;

  // Opens the named wave output device ("default" on ALSA) for the format,
  // with nothing gathered (a device still open is closed first);
  // kErrOpenDevice when it cannot.
  [[nodiscard]] ErrorCode Open(const PcmFormat& format, const char* device);
  // Gathers the block; submits a buffer past the threshold; kErrPlaySound
  // when the device refuses it, or when no device is open.
  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override;
  // A whole stream also submits what is gathered below the threshold, so
  // that the file's last part plays too; a stopped stream leaves it.
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override;
  void Abandon() override {}
  // Lets the device play every buffer handed over and closes it;
  // kErrPlaySound when it failed while the last buffers played. Does nothing
  // when no device is open.
  ErrorCode Close();

  bool IsOpen() const { return device_ != nullptr; }
  // The OS's reason for the device's latest failure; 0 for none.
  int LastErrno() const { return lastErrno_; }
  // The device itself failed (an open or a buffer refused), as opposed to a
  // failure beside it (no memory for the buffers).
  bool DeviceFailed() const { return deviceFailed_; }
  // The bytes handed to the sink since the device was opened.
  uint64_t DataBytes() const { return gathered_; }

 private:
  ErrorCode Submit(int target);
  ErrorCode DeviceFailure(ErrorCode code);

  const platform::WaveOutBackend* out_ = nullptr;  // the backend the device was opened on
  platform::WaveOutDevice* device_ = nullptr;
  std::unique_ptr<uint8_t[]> buffers_[2];  // allocated at the first open
  uint32_t fillLevel_ = 0;                 // bytes gathered in the buffer being filled
  int lastSubmitted_ = -1;                 // the buffer handed over last; -1 for none
  uint32_t submitThreshold_ = 0;           // a quarter second of the format
  uint32_t blockAlign_ = 1;
  int lastErrno_ = 0;
  bool deviceFailed_ = false;
  uint64_t gathered_ = 0;
};

}  // namespace tonvert
