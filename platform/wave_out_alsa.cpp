// The wave output layer on ALSA: a device is a PCM, opened by name, fed by a
// thread of its own that hands the written buffers to the PCM in order.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/wave_out.h"

namespace platform {
namespace {

// A ring of half a second in periods of a tenth: room for two quarter-second
// buffers of the sink without waking the feeder too often.
constexpr unsigned kBufferMicroseconds = 500000;
constexpr unsigned kPeriodMicroseconds = 100000;
constexpr int kWaitMilliseconds = 100;

struct AlsaDevice {
  snd_pcm_t* pcm = nullptr;
  uint32_t frameBytes = 0;
  WaveOutCallback callback = nullptr;
  uintptr_t instance = 0;

  std::mutex lock;
  std::condition_variable wake;
  std::deque<WaveHeader*> queue;  // written, not yet reported done; the front one is being fed
  bool closing = false;
  bool failed = false;  // the PCM failed: buffers are reported done unplayed, writes refused

  // Only the feeder touches these: a frame that one buffer ends inside of.
  std::vector<uint8_t> partialFrame;
  uint32_t partialBytes = 0;

  std::thread feeder;
};

AlsaDevice* Of(WaveOutDevice* device) { return reinterpret_cast<AlsaDevice*>(device); }

// ALSA prints its errors on standard error; the callers report them as codes.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(IgnoreAlsaError); });
}

const char* PcmName(const char* name) { return name != nullptr && name[0] != '\0' ? name : "default"; }

// ALSA's results are negative error numbers; a failure gives its reason.
int Recorded(int result, int* reason) {
  if (result < 0 && reason != nullptr) *reason = -result;
  return result;
}

int OpenPcm(const char* name, snd_pcm_t** pcm, int* reason) {
  // Not blocking, so that a busy device refuses the open instead of holding it.
  return Recorded(snd_pcm_open(pcm, PcmName(name), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), reason);
}

bool SampleFormatOf(const WaveFormat& format, snd_pcm_format_t& sampleFormat) {
  if (format.formatTag != kWaveFormatPcm || format.channels == 0 || format.samplesPerSec == 0) return false;
  if (format.bitsPerSample == 8) {
    sampleFormat = SND_PCM_FORMAT_U8;
  } else if (format.bitsPerSample == 16) {
    sampleFormat = SND_PCM_FORMAT_S16_LE;
  } else {
    return false;
  }
  return format.blockAlign == format.channels * (format.bitsPerSample / 8);
}

// Sets the format exactly; only the buffer and period sizes may come out near
// what is asked.
int ConfigurePcm(snd_pcm_t* pcm, const WaveFormat& format, snd_pcm_format_t sampleFormat) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  int result = snd_pcm_hw_params_any(pcm, hw);
  if (result >= 0) result = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (result >= 0) result = snd_pcm_hw_params_set_format(pcm, hw, sampleFormat);
  if (result >= 0) result = snd_pcm_hw_params_set_channels(pcm, hw, format.channels);
  if (result >= 0) result = snd_pcm_hw_params_set_rate(pcm, hw, format.samplesPerSec, 0);
  if (result < 0) return result;
  unsigned period = kPeriodMicroseconds;
  unsigned buffer = kBufferMicroseconds;
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, nullptr);
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, nullptr);
  result = snd_pcm_hw_params(pcm, hw);
  if (result < 0) return result;

  // Start once the ring is full, so that the first buffers do not underrun.
  snd_pcm_uframes_t bufferFrames = 0;
  snd_pcm_uframes_t periodFrames = 0;
  snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames);
  snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr);
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  result = snd_pcm_sw_params_current(pcm, sw);
  if (result >= 0) result = snd_pcm_sw_params_set_start_threshold(pcm, sw, bufferFrames);
  if (result >= 0 && periodFrames > 0) result = snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames);
  if (result >= 0) result = snd_pcm_sw_params(pcm, sw);
  return result;
}

bool WriteFrames(AlsaDevice& device, const uint8_t* data, snd_pcm_uframes_t frames) {
  while (frames > 0) {
    const snd_pcm_sframes_t written = snd_pcm_writei(device.pcm, data, frames);
    if (written == -EAGAIN) {
      snd_pcm_wait(device.pcm, kWaitMilliseconds);
      continue;
    }
    if (written < 0) {
      // An underrun (-EPIPE) or a suspend: prepare the PCM again and go on.
      if (snd_pcm_recover(device.pcm, static_cast<int>(written), 1) < 0) return false;
      continue;
    }
    data += static_cast<size_t>(written) * device.frameBytes;
    frames -= static_cast<snd_pcm_uframes_t>(written);
  }
  return true;
}

// Hands one buffer to the PCM. A frame split between this buffer and the next
// is kept until the next completes it.
bool HandOver(AlsaDevice& device, const uint8_t* data, uint32_t length) {
  if (device.partialBytes > 0) {
    const uint32_t take = std::min(device.frameBytes - device.partialBytes, length);
    std::copy(data, data + take, device.partialFrame.data() + device.partialBytes);
    device.partialBytes += take;
    data += take;
    length -= take;
    if (device.partialBytes < device.frameBytes) return true;
    device.partialBytes = 0;
    if (!WriteFrames(device, device.partialFrame.data(), 1)) return false;
  }
  const uint32_t frames = length / device.frameBytes;
  if (!WriteFrames(device, data, frames)) return false;
  const uint32_t rest = length - frames * device.frameBytes;
  std::copy(data + frames * device.frameBytes, data + length, device.partialFrame.data());
  device.partialBytes = rest;
  return true;
}

void FeedDevice(AlsaDevice* device) {
  for (;;) {
    WaveHeader* header = nullptr;
    bool failed = false;
    {
      std::unique_lock<std::mutex> hold(device->lock);
      device->wake.wait(hold, [device] { return device->closing || !device->queue.empty(); });
      if (device->queue.empty()) return;  // closing, and close waits for an empty queue
      header = device->queue.front();
      failed = device->failed;
    }
    const bool played = !failed && HandOver(*device, header->data, header->length);
    {
      std::lock_guard<std::mutex> hold(device->lock);
      device->queue.pop_front();
      header->flags = (header->flags & ~kHeaderInQueue) | kHeaderDone;
      if (!played) device->failed = true;
    }
    device->callback(reinterpret_cast<WaveOutDevice*>(device), kWaveOutDone, device->instance,
                     reinterpret_cast<uintptr_t>(header), 0);
  }
}

uint32_t AlsaNumDevices(const char* deviceName, int* reason) {
  QuietAlsa();
  uint32_t cards = 0;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) ++cards;
  if (cards > 0) return cards;
  // No card: a PCM of the ALSA configuration (a file, a network sink) may
  // still play.
  snd_pcm_t* pcm = nullptr;
  if (OpenPcm(deviceName, &pcm, reason) < 0) return 0;
  snd_pcm_close(pcm);
  return 1;
}

WaveOutResult AlsaOpen(WaveOutDevice** device, uint32_t, const char* deviceName, const WaveFormat& format,
                       WaveOutCallback callback, uintptr_t instance, uint32_t flags, int* reason) {
  QuietAlsa();
  const bool query = (flags & kWaveFormatQuery) != 0;
  if (!query && (device == nullptr || callback == nullptr || (flags & kCallbackFunction) != kCallbackFunction)) {
    return kWaveErrInvalidParam;
  }
  snd_pcm_format_t sampleFormat;
  if (!SampleFormatOf(format, sampleFormat)) return kWaveErrBadFormat;

  snd_pcm_t* pcm = nullptr;
  if (OpenPcm(deviceName, &pcm, reason) < 0) return kWaveErrBadDevice;
  if (Recorded(ConfigurePcm(pcm, format, sampleFormat), reason) < 0) {
    snd_pcm_close(pcm);
    return kWaveErrBadFormat;
  }
  if (query) {
    snd_pcm_close(pcm);
    return kWaveOk;
  }
  snd_pcm_nonblock(pcm, 0);  // the feeder's writes wait for room

  AlsaDevice* opened = new (std::nothrow) AlsaDevice;
  if (opened == nullptr) {
    snd_pcm_close(pcm);
    return kWaveErrNoMemory;
  }
  opened->pcm = pcm;
  opened->frameBytes = format.blockAlign;
  opened->callback = callback;
  opened->instance = instance;
  try {
    opened->partialFrame.resize(format.blockAlign);
    opened->feeder = std::thread(FeedDevice, opened);
  } catch (const std::exception&) {  // no memory, or no thread
    snd_pcm_close(pcm);
    delete opened;
    return kWaveErrNoMemory;
  }
  *device = reinterpret_cast<WaveOutDevice*>(opened);
  return kWaveOk;
}

WaveOutResult AlsaPrepareHeader(WaveOutDevice* device, WaveHeader* header) {
  if (device == nullptr) return kWaveErrInvalidHandle;
  if (header == nullptr || (header->data == nullptr && header->length > 0)) return kWaveErrInvalidParam;
  AlsaDevice* open = Of(device);
  std::lock_guard<std::mutex> hold(open->lock);
  if ((header->flags & kHeaderInQueue) == 0) header->flags = kHeaderPrepared;
  return kWaveOk;
}

WaveOutResult AlsaWrite(WaveOutDevice* device, WaveHeader* header) {
  if (device == nullptr) return kWaveErrInvalidHandle;
  if (header == nullptr) return kWaveErrInvalidParam;
  AlsaDevice* open = Of(device);
  {
    std::lock_guard<std::mutex> hold(open->lock);
    if (open->failed || open->closing) return kWaveErrError;
    if ((header->flags & kHeaderPrepared) == 0) return kWaveErrUnprepared;
    if ((header->flags & kHeaderInQueue) != 0) return kWaveErrStillPlaying;
    try {
      open->queue.push_back(header);
    } catch (const std::bad_alloc&) {
      return kWaveErrNoMemory;
    }
    header->flags = (header->flags & ~kHeaderDone) | kHeaderInQueue;
  }
  open->wake.notify_one();
  return kWaveOk;
}

WaveOutResult AlsaUnprepareHeader(WaveOutDevice* device, WaveHeader* header) {
  if (device == nullptr) return kWaveErrInvalidHandle;
  if (header == nullptr) return kWaveErrInvalidParam;
  AlsaDevice* open = Of(device);
  std::lock_guard<std::mutex> hold(open->lock);
  if ((header->flags & kHeaderInQueue) != 0) return kWaveErrStillPlaying;
  header->flags = 0;
  return kWaveOk;
}

WaveOutResult AlsaClose(WaveOutDevice* device) {
  if (device == nullptr) return kWaveErrInvalidHandle;
  AlsaDevice* open = Of(device);
  {
    std::lock_guard<std::mutex> hold(open->lock);
    if (!open->queue.empty()) return kWaveErrStillPlaying;
    open->closing = true;
  }
  open->wake.notify_one();
  open->feeder.join();
  // A PCM that failed while it played, or fails while it drains, did not
  // play everything: the device is closed all the same, and says so.
  bool played = !open->failed && snd_pcm_drain(open->pcm) == 0;
  played = snd_pcm_close(open->pcm) == 0 && played;
  delete open;
  return played ? kWaveOk : kWaveErrError;
}

const WaveOutBackend kAlsaBackend = {
    "alsa", AlsaNumDevices, AlsaOpen, AlsaPrepareHeader, AlsaWrite, AlsaUnprepareHeader, AlsaClose,
};

}  // namespace

const WaveOutBackend& AlsaWaveOut() { return kAlsaBackend; }

std::vector<PlaybackDevice> AlsaPlaybackDevices() {
  QuietAlsa();
  std::vector<PlaybackDevice> devices;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return devices;
  for (void** hint = hints; *hint != nullptr; ++hint) {
    char* name = snd_device_name_get_hint(*hint, "NAME");
    char* description = snd_device_name_get_hint(*hint, "DESC");
    char* direction = snd_device_name_get_hint(*hint, "IOID");  // null when it plays and records
    if (name != nullptr && (direction == nullptr || std::strcmp(direction, "Output") == 0)) {
      devices.push_back({name, description != nullptr ? description : ""});
    }
    std::free(name);
    std::free(description);
    std::free(direction);
  }
  snd_device_name_free_hint(hints);
  return devices;
}

}  // namespace platform
