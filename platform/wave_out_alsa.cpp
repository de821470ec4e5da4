// The wave output layer on ALSA: a device is a PCM, opened by name, fed by a
// thread of its own that hands the written buffers to the PCM in order.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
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

// One buffer handed over: the caller's bytes, left alone until let go.
struct Buffer {
  const uint8_t* data;
  uint32_t length;
};

// The buffers written and not yet handed to the PCM, oldest first: the one
// queue between the writer and the feeder. The feeder takes the front
// buffer and lets it go only once the PCM has all of it, so that a writer
// waiting for room counts it until then.
class HeldBuffers {
 public:
  // false, with ALSA's reason, once the PCM has failed or the device closes.
  bool Push(const Buffer& buffer, int* reason) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (failure_ != 0 || closing_) return Refused(reason);
      try {
        buffers_.push_back(buffer);
      } catch (const std::bad_alloc&) {
        if (reason != nullptr) *reason = ENOMEM;
        return false;
      }
    }
    changed_.notify_all();
    return true;
  }
  // The feeder's next buffer, waiting for one; false once the device closes.
  // `failed`: the PCM has failed, the buffer is only to be let go.
  bool Next(Buffer& buffer, bool& failed) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return closing_ || !buffers_.empty(); });
    if (closing_) return false;
    buffer = buffers_.front();
    failed = failure_ != 0;
    return true;
  }
  // The front buffer is with the PCM, or was not played because the PCM
  // failed with `failure` (0: it played).
  void LetGoOfFront(int failure) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      buffers_.pop_front();
      if (failure_ == 0) failure_ = failure;
    }
    changed_.notify_all();
  }
  void AwaitAtMost(uint32_t most) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this, most] { return buffers_.size() <= most; });
  }
  // The feeder ends after the buffer it is at; the rest are dropped.
  void Close() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      closing_ = true;
    }
    changed_.notify_all();
  }
  // ALSA's reason once the PCM has failed; 0 while it plays.
  int Failure() {
    std::lock_guard<std::mutex> hold(lock_);
    return failure_;
  }

 private:
  bool Refused(int* reason) const {
    if (reason != nullptr && failure_ != 0) *reason = failure_;
    return false;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Buffer> buffers_;
  bool closing_ = false;
  int failure_ = 0;
};

struct AlsaDevice {
  snd_pcm_t* pcm = nullptr;
  uint32_t frameBytes = 0;
  HeldBuffers held;

  // Only the feeder touches these: a frame that one buffer ends inside of.
  std::vector<uint8_t> partialFrame;
  uint32_t partialBytes = 0;

  std::thread feeder;
};

std::atomic<int> g_openDevices{0};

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

// 0, or ALSA's reason when the PCM failed for good.
int WriteFrames(AlsaDevice& device, const uint8_t* data, snd_pcm_uframes_t frames) {
  while (frames > 0) {
    const snd_pcm_sframes_t written = snd_pcm_writei(device.pcm, data, frames);
    if (written == -EAGAIN) {
      snd_pcm_wait(device.pcm, kWaitMilliseconds);
      continue;
    }
    if (written < 0) {
      // An underrun (-EPIPE) or a suspend: prepare the PCM again and go on.
      const int recovered = snd_pcm_recover(device.pcm, static_cast<int>(written), 1);
      if (recovered < 0) return -recovered;
      continue;
    }
    data += static_cast<size_t>(written) * device.frameBytes;
    frames -= static_cast<snd_pcm_uframes_t>(written);
  }
  return 0;
}

// Hands one buffer to the PCM: 0, or ALSA's reason. A frame split between
// this buffer and the next is kept until the next completes it.
int HandOver(AlsaDevice& device, const uint8_t* data, uint32_t length) {
  if (device.partialBytes > 0) {
    const uint32_t take = std::min(device.frameBytes - device.partialBytes, length);
    std::copy(data, data + take, device.partialFrame.data() + device.partialBytes);
    device.partialBytes += take;
    data += take;
    length -= take;
    if (device.partialBytes < device.frameBytes) return 0;
    device.partialBytes = 0;
    if (const int failure = WriteFrames(device, device.partialFrame.data(), 1)) return failure;
  }
  const uint32_t frames = length / device.frameBytes;
  if (const int failure = WriteFrames(device, data, frames)) return failure;
  const uint32_t rest = length - frames * device.frameBytes;
  std::copy(data + frames * device.frameBytes, data + length, device.partialFrame.data());
  device.partialBytes = rest;
  return 0;
}

void FeedDevice(AlsaDevice* device) {
  Buffer buffer{};
  bool failed = false;
  while (device->held.Next(buffer, failed)) {
    device->held.LetGoOfFront(failed ? 0 : HandOver(*device, buffer.data, buffer.length));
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

WaveOutDevice* AlsaOpen(const char* deviceName, const WaveFormat& format, int* reason) {
  QuietAlsa();
  snd_pcm_format_t sampleFormat;
  if (!SampleFormatOf(format, sampleFormat)) return nullptr;  // a format of no PCM: no reason of the OS's
  snd_pcm_t* pcm = nullptr;
  if (OpenPcm(deviceName, &pcm, reason) < 0) return nullptr;
  if (Recorded(ConfigurePcm(pcm, format, sampleFormat), reason) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  snd_pcm_nonblock(pcm, 0);  // the feeder's writes wait for room

  AlsaDevice* opened = new (std::nothrow) AlsaDevice;
  if (opened == nullptr) {
    snd_pcm_close(pcm);
    if (reason != nullptr) *reason = ENOMEM;
    return nullptr;
  }
  opened->pcm = pcm;
  opened->frameBytes = format.blockAlign;
  try {
    opened->partialFrame.resize(format.blockAlign);
    opened->feeder = std::thread(FeedDevice, opened);
  } catch (const std::system_error& error) {  // no thread
    if (reason != nullptr) *reason = error.code().value();
    snd_pcm_close(pcm);
    delete opened;
    return nullptr;
  } catch (const std::exception&) {  // no memory
    if (reason != nullptr) *reason = ENOMEM;
    snd_pcm_close(pcm);
    delete opened;
    return nullptr;
  }
  ++g_openDevices;
  return reinterpret_cast<WaveOutDevice*>(opened);
}

bool AlsaWrite(WaveOutDevice* device, const uint8_t* data, uint32_t length, int* reason) {
  if (device == nullptr || (data == nullptr && length > 0)) return false;
  return Of(device)->held.Push({data, length}, reason);
}

void AlsaAwaitHeld(WaveOutDevice* device, uint32_t most) {
  if (device != nullptr) Of(device)->held.AwaitAtMost(most);
}

bool AlsaDrain(WaveOutDevice* device, int* reason) {
  if (device == nullptr) return false;
  AlsaDevice* open = Of(device);
  open->held.AwaitAtMost(0);
  // The feeder waits for the next buffer now: the PCM is this thread's.
  if (const int failure = open->held.Failure()) {
    if (reason != nullptr) *reason = failure;
    return false;
  }
  return Recorded(snd_pcm_drain(open->pcm), reason) == 0;
}

bool AlsaClose(WaveOutDevice* device, int* reason) {
  if (device == nullptr) return false;
  AlsaDevice* open = Of(device);
  open->held.Close();
  open->feeder.join();
  const bool closed = Recorded(snd_pcm_close(open->pcm), reason) == 0;
  delete open;
  --g_openDevices;
  return closed;
}

std::vector<PlaybackDevice> AlsaListDevices() {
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

const WaveOutBackend kAlsaBackend = {
    "alsa", AlsaNumDevices, AlsaOpen, AlsaWrite, AlsaAwaitHeld, AlsaDrain, AlsaClose, AlsaListDevices,
};

}  // namespace

const WaveOutBackend& AlsaWaveOut() { return kAlsaBackend; }

int AlsaOpenDeviceCount() { return g_openDevices; }

}  // namespace platform
