#include "sinks/playback.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "core/error_code.h"
#include "platform/thread.h"
#include "platform/wave_out.h"

namespace tonvert {
namespace {

constexpr uint32_t kPlayBufferBytes = 1048576;
constexpr int kNoBuffer = -1;
constexpr int kMostQueued = 2;

constexpr uint32_t kQueryFlags =
    platform::kCallbackFunction | platform::kWaveMapped | platform::kWaveAllowSync | platform::kWaveFormatQuery;
constexpr uint32_t kOpenFlags = platform::kCallbackFunction | platform::kWaveMapped | platform::kWaveAllowSync;

struct PlaybackState {
  std::atomic<platform::WaveOutDevice*> device{nullptr};
  uint8_t* playBuffers[2] = {nullptr, nullptr};  // allocated once for the process
  uint32_t fillLevel = 0;
  int lastSubmitted = kNoBuffer;
  uint32_t submitThreshold = 0;
  uint32_t blockAlign = 1;
  std::atomic<int> queuedBuffers{0};
  int lastErrno = 0;  // the OS's reason for the device's latest failure
  bool deviceFailed = false;  // the device refused an open or a buffer

  // The done list, shared with the device's notification thread.
  std::mutex doneLock;
  std::condition_variable doneSignal;
  platform::WaveHeader* done[kMostQueued] = {nullptr, nullptr};
  int doneCount = 0;
};

// Never destroyed: a device thread may still report a buffer while the
// process ends.
PlaybackState& Playback() {
  static PlaybackState* state = new PlaybackState;
  return *state;
}

ErrorCode AllocatePlayBuffers(PlaybackState& state) {
  for (uint8_t*& buffer : state.playBuffers) {
    if (buffer == nullptr) buffer = new (std::nothrow) uint8_t[kPlayBufferBytes];
    if (buffer == nullptr) return kErrOutOfMemory;
  }
  return kNoError;
}

// A failure of the device itself: kErrOpenDevice or kErrPlaySound.
ErrorCode DeviceFailure(ErrorCode code) {
  Playback().deviceFailed = true;
  return code;
}

// The device's done notification, on a thread of the audio system. It may
// not call the device: it only hands the header to the worker.
void OnPlaybackDone(platform::WaveOutDevice* device, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t) {
  PlaybackState& state = Playback();
  if (device == nullptr || device != state.device.load(std::memory_order_acquire)) return;
  if (message != platform::kWaveOutDone) return;
  {
    std::lock_guard<std::mutex> hold(state.doneLock);
    if (state.doneCount < kMostQueued) state.done[state.doneCount++] = reinterpret_cast<platform::WaveHeader*>(param1);
    state.queuedBuffers.fetch_sub(1);
  }
  state.doneSignal.notify_one();
}

// Unprepares and frees a header that the device no longer holds.
void ReleaseHeader(platform::WaveHeader* header) {
  const platform::WaveOutBackend& out = platform::WaveOut();
  platform::WaveOutDevice* device = Playback().device.load(std::memory_order_relaxed);
  while (out.unprepareHeader(device, header) == platform::kWaveErrStillPlaying) platform::SleepMilliseconds(1);
  delete header;
}

void ReleaseDoneHeaders() {
  PlaybackState& state = Playback();
  platform::WaveHeader* taken[kMostQueued];
  int count = 0;
  {
    std::lock_guard<std::mutex> hold(state.doneLock);
    count = state.doneCount;
    std::copy(state.done, state.done + count, taken);
    state.doneCount = 0;
  }
  for (int i = 0; i < count; ++i) ReleaseHeader(taken[i]);
}

// Hands the buffer being filled to the device.
ErrorCode SubmitBuffer(int target) {
  PlaybackState& state = Playback();
  const platform::WaveOutBackend& out = platform::WaveOut();
  platform::WaveOutDevice* device = state.device.load(std::memory_order_relaxed);
  state.lastSubmitted = target;
  platform::WaveHeader* header = new platform::WaveHeader{state.playBuffers[target], state.fillLevel, 0};
  if (out.prepareHeader(device, header) != platform::kWaveOk) {
    delete header;
    return DeviceFailure(kErrPlaySound);
  }
  // Counted before the write, so that its done notification finds it counted.
  state.queuedBuffers.fetch_add(1);
  if (out.write(device, header) != platform::kWaveOk) {
    state.queuedBuffers.fetch_sub(1);
    ReleaseHeader(header);
    return DeviceFailure(kErrPlaySound);
  }
  state.fillLevel = 0;
  return kNoError;
}

}  // namespace

void ResetPlayback() {
  PlaybackState& state = Playback();
  state.device = nullptr;
  state.fillLevel = 0;
  state.lastSubmitted = kNoBuffer;
  state.queuedBuffers = 0;
  state.lastErrno = 0;
  state.deviceFailed = false;
  std::lock_guard<std::mutex> hold(state.doneLock);
  state.doneCount = 0;
}

ErrorCode OpenPlayback(const PcmFormat& format, const char* name) {
  PlaybackState& state = Playback();
  state.submitThreshold = format.nAvgBytesPerSec / 4;
  state.blockAlign = std::max<uint32_t>(format.nBlockAlign, 1);
  state.queuedBuffers = 0;
  if (const ErrorCode code = AllocatePlayBuffers(state)) return code;

  const platform::WaveOutBackend& out = platform::WaveOut();
  const uint32_t devices = out.numDevices(name, &state.lastErrno);
  if (devices == 0) return DeviceFailure(kErrOpenDevice);
  const uint32_t deviceId = devices - 1;
  const platform::WaveFormat waveFormat{format.wFormatTag,      format.nChannels,  format.nSamplesPerSec,
                                        format.nAvgBytesPerSec, format.nBlockAlign, format.wBitsPerSample};
  platform::WaveOutDevice* device = nullptr;
  if (out.open(nullptr, deviceId, name, waveFormat, OnPlaybackDone, 0, kQueryFlags, &state.lastErrno) !=
      platform::kWaveOk) {
    return DeviceFailure(kErrOpenDevice);
  }
  if (out.open(&device, deviceId, name, waveFormat, OnPlaybackDone, 0, kOpenFlags, &state.lastErrno) !=
          platform::kWaveOk ||
      device == nullptr) {
    return DeviceFailure(kErrOpenDevice);
  }
  state.device.store(device, std::memory_order_release);
  state.fillLevel = 0;
  state.lastSubmitted = kNoBuffer;
  return kNoError;
}

ErrorCode PlaybackWrite(const uint8_t* block, uint32_t length) {
  PlaybackState& state = Playback();
  // Without an open device there is nothing to play into.
  if (state.device.load(std::memory_order_relaxed) == nullptr) return DeviceFailure(kErrPlaySound);
  for (;;) {
    WaitForQueuedBuffers(1);
    ReleaseDoneHeaders();
    // The buffer not submitted last is free: at most one is queued, and that
    // one is lastSubmitted.
    const int target = state.lastSubmitted == 0 ? 1 : 0;
    // A block larger than the buffer's room fills it with whole frames and
    // goes on in the other buffer.
    const uint32_t room = kPlayBufferBytes - state.fillLevel;
    const uint32_t take = length <= room ? length : room - room % state.blockAlign;
    if (take > 0) std::memcpy(state.playBuffers[target] + state.fillLevel, block, take);
    state.fillLevel += take;
    block += take;
    length -= take;
    const bool full = length > 0;
    if (state.fillLevel == 0 || (state.fillLevel < state.submitThreshold && !full)) return kNoError;
    if (const ErrorCode code = SubmitBuffer(target)) return code;
    if (length == 0) return kNoError;
  }
}

void WaitForQueuedBuffers(int n) {
  PlaybackState& state = Playback();
  for (;;) {
    ReleaseDoneHeaders();
    std::unique_lock<std::mutex> hold(state.doneLock);
    if (state.queuedBuffers.load() <= n) return;
    // Woken by the done notification; there is no time-out.
    state.doneSignal.wait(hold, [&state, n] { return state.doneCount > 0 || state.queuedBuffers.load() <= n; });
  }
}

ErrorCode PlayRemainder() {
  PlaybackState& state = Playback();
  if (state.device.load(std::memory_order_relaxed) == nullptr || state.fillLevel == 0) return kNoError;
  // The bytes gathered since the last submit sit in the buffer that is not
  // queued (PlaybackWrite left at most one queued).
  return SubmitBuffer(state.lastSubmitted == 0 ? 1 : 0);
}

ErrorCode ClosePlayback() {
  PlaybackState& state = Playback();
  platform::WaveOutDevice* device = state.device.load(std::memory_order_relaxed);
  if (device == nullptr) return kNoError;
  WaitForQueuedBuffers(0);
  ReleaseDoneHeaders();
  const platform::WaveOutResult closed = platform::WaveOut().close(device);
  state.device.store(nullptr, std::memory_order_release);
  // What stayed below the threshold is dropped with the buffer.
  state.fillLevel = 0;
  state.lastSubmitted = kNoBuffer;
  // A device that failed while the last buffers played did not play them.
  return closed == platform::kWaveOk ? kNoError : DeviceFailure(kErrPlaySound);
}

int PlaybackLastErrno() { return Playback().lastErrno; }

bool PlaybackDeviceFailed() { return Playback().deviceFailed; }

bool PlaybackIsOpen() { return Playback().device.load(std::memory_order_acquire) != nullptr; }

}  // namespace tonvert
