#pragma once
// The wave output layer: a backend is one table of entry points over the
// devices it opens. Each open device is a record of the backend's own, so
// that two devices can play at once; the table keeps no state of a device.
// The ALSA backend is the default; another (a recording double in tests) is
// one more table, selected with SetWaveOutBackend.
//
// Contract of every backend:
// - numDevices(name, &reason): the number of output devices. 0 means that
//   there is none and that the device `name` cannot be opened either.
// - open(name, format, &reason): opens the device called `name` (nullptr or
//   "" is the backend's default device) for the format, taken exactly as
//   given (rate, channels, bits; 8-bit samples unsigned, 16-bit signed
//   little-endian, channels interleaved); a device that cannot play it
//   refuses the open. nullptr when it does not open.
// - write(device, data, length, &reason): hands a buffer over. The device
//   holds it (queued, or playing) until it has played it; the caller leaves
//   the bytes alone until then. Buffers play in the order written. false,
//   with nothing held, when the device refuses it: a device that failed
//   while it played refuses every write after.
// - awaitHeld(device, most): returns once the device holds at most `most`
//   of the buffers written. A device that fails still lets go of them.
// - drain(device, &reason): returns once everything handed over has played
//   to its end; false when the device failed while it played any of it.
//   Nothing is written after it; close follows.
// - close(device, &reason): closes the device; the handle is invalid after
//   it, whatever the answer. What the device still held is dropped (drain
//   first to play it). false when the device failed as it closed, so that
//   what it played may not all have reached it.
// - listDevices(): the devices that `open` can name, for the user to pick.
// Where a call fails for a reason of the OS's, that error number goes to
// *reason (when reason is not null); otherwise it is left as it was.
//
// The ALSA backend (AlsaWaveOut):
// - devices are PCM names. numDevices counts the sound cards; without a
//   card it is 1 when the PCM `name` opens (a PCM that the ALSA
//   configuration defines, such as a file or null plugin, plays without a
//   card) and 0 otherwise.
// - a thread per open device feeds the written buffers to the PCM in order;
//   a buffer is let go once it has been handed to the PCM completely. drain
//   lets the PCM play its ring to the end.
// - a PCM that does not open, does not take the format or fails while it
//   plays gives ALSA's reason.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// An open output device. Each backend keeps its own record behind it.
struct WaveOutDevice;

// Laid out like the platform's WAVEFORMATEX without its extra-size field.
struct WaveFormat {
  uint16_t formatTag;  // kWaveFormatPcm
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};

constexpr uint16_t kWaveFormatPcm = 1;

// A playback device as the user names it, with the backend's description
// of it (which may run over several lines).
struct PlaybackDevice {
  std::string name;
  std::string description;
};

struct WaveOutBackend {
  const char* name;
  uint32_t (*numDevices)(const char* deviceName, int* reason);
  WaveOutDevice* (*open)(const char* deviceName, const WaveFormat& format, int* reason);
  bool (*write)(WaveOutDevice* device, const uint8_t* data, uint32_t length, int* reason);
  void (*awaitHeld)(WaveOutDevice* device, uint32_t most);
  bool (*drain)(WaveOutDevice* device, int* reason);
  bool (*close)(WaveOutDevice* device, int* reason);
  std::vector<PlaybackDevice> (*listDevices)();
};

// The backend selected: the ALSA backend until another is selected. A
// device stays with the backend that opened it.
const WaveOutBackend& WaveOut();
// Selects a backend; nullptr goes back to the ALSA backend.
void SetWaveOutBackend(const WaveOutBackend* backend);

const WaveOutBackend& AlsaWaveOut();
// Devices of the ALSA backend open in this process (for tests that check
// that nothing is left open).
int AlsaOpenDeviceCount();

}  // namespace platform
