#include "sinks/playback.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/error_code.h"
#include "platform/wave_out.h"

namespace tonvert {
namespace {

constexpr uint32_t kPlayBufferBytes = 1048576;
constexpr int kNoBuffer = -1;

}  // namespace

PlaybackSink::~PlaybackSink() { Close(); }

ErrorCode PlaybackSink::DeviceFailure(ErrorCode code) {
  deviceFailed_ = true;
  return code;
}

ErrorCode PlaybackSink::Open(const PcmFormat& format, const char* name) {
  Close();
  submitThreshold_ = format.nAvgBytesPerSec / 4;
  blockAlign_ = std::max<uint32_t>(format.nBlockAlign, 1);
  fillLevel_ = 0;
  lastSubmitted_ = kNoBuffer;
  lastErrno_ = 0;
  deviceFailed_ = false;
  gathered_ = 0;
  for (std::unique_ptr<uint8_t[]>& buffer : buffers_) {
    if (buffer == nullptr) buffer.reset(new (std::nothrow) uint8_t[kPlayBufferBytes]);
    if (buffer == nullptr) return kErrOutOfMemory;
  }

  out_ = &platform::WaveOut();
  if (out_->numDevices(name, &lastErrno_) == 0) return DeviceFailure(kErrOpenDevice);
  const platform::WaveFormat waveFormat{format.wFormatTag,      format.nChannels,   format.nSamplesPerSec,
                                        format.nAvgBytesPerSec, format.nBlockAlign, format.wBitsPerSample};
  device_ = out_->open(name, waveFormat, &lastErrno_);
  return device_ != nullptr ? kNoError : DeviceFailure(kErrOpenDevice);
}

// Hands the buffer being filled to the device.
ErrorCode PlaybackSink::Submit(int target) {
  lastSubmitted_ = target;
  if (!out_->write(device_, buffers_[target].get(), fillLevel_, &lastErrno_)) return DeviceFailure(kErrPlaySound);
  fillLevel_ = 0;
  return kNoError;
}

ErrorCode PlaybackSink::Write(const uint8_t* block, uint32_t length) {
  // Without an open device there is nothing to play into.
  if (device_ == nullptr) return DeviceFailure(kErrPlaySound);
  const uint32_t count = length;
  for (;;) {
    // The buffer not submitted last is free once the device holds at most
    // one: that one is lastSubmitted.
    out_->awaitHeld(device_, 1);
    const int target = lastSubmitted_ == 0 ? 1 : 0;
    // A block larger than the buffer's room fills it with whole frames and
    // goes on in the other buffer.
    const uint32_t room = kPlayBufferBytes - fillLevel_;
    const uint32_t take = length <= room ? length : room - room % blockAlign_;
    if (take > 0) std::memcpy(buffers_[target].get() + fillLevel_, block, take);
    fillLevel_ += take;
    block += take;
    length -= take;
    const bool full = length > 0;
    if (fillLevel_ > 0 && (fillLevel_ >= submitThreshold_ || full)) {
      if (const ErrorCode code = Submit(target)) return code;
    }
    if (length == 0) break;
  }
  gathered_ += count;
  return kNoError;
}

ErrorCode PlaybackSink::Finish(StreamEnd end) {
  if (end != StreamEnd::Whole || device_ == nullptr || fillLevel_ == 0) return kNoError;
  // The bytes gathered since the last submit sit in the buffer that is not
  // held once the device holds at most one.
  out_->awaitHeld(device_, 1);
  return Submit(lastSubmitted_ == 0 ? 1 : 0);
}

ErrorCode PlaybackSink::Close() {
  if (device_ == nullptr) return kNoError;
  // A whole stream has submitted its remainder in Finish; after a stop or a
  // failure, what stayed below the threshold is dropped with the buffer.
  const bool played = out_->drain(device_, &lastErrno_);
  const bool closed = out_->close(device_, &lastErrno_);
  device_ = nullptr;
  fillLevel_ = 0;
  lastSubmitted_ = kNoBuffer;
  return played && closed ? kNoError : DeviceFailure(kErrPlaySound);
}

}  // namespace tonvert
