#pragma once
// The wave output layer: the few operations of a waveform audio output that
// the playback sink needs, as one table of entry points per backend. The
// ALSA backend is the default; another backend (the Windows waveOut, a
// recording double in tests) is one more table, installed with
// SetWaveOutBackend before a device is opened.
//
// Contract of every backend (results: kWaveOk, or one of the errors below):
// - numDevices(name, &reason): the number of output devices. 0 means that
//   there is none and that the device `name` cannot be opened either.
// - open(&device, id, name, format, callback, instance, flags, &reason): opens the
//   output device number `id` (below numDevices), or the device called
//   `name` where the backend addresses devices by name (nullptr or "" is the
//   backend's default device). The format is taken exactly as given (rate,
//   channels, bits; 8-bit samples unsigned, 16-bit signed little-endian,
//   channels interleaved); a device that cannot play it refuses the open.
//   With kWaveFormatQuery in flags it only tests that the device would open
//   with the format: nothing stays open and *device is not written.
//   Otherwise *device is the open device. kCallbackFunction must be set.
//   Where numDevices or open fails for a reason of the OS's, that error
//   number goes to *reason (when reason is not null); otherwise it is left.
// - prepareHeader(device, header): readies a buffer before it is written.
//   The caller sets data and length, and every other field to 0; from here
//   until unprepareHeader succeeds, flags belong to the backend.
// - write(device, header): queues a prepared buffer. Buffers play in the
//   order written; each is reported done exactly once, by a call of the
//   callback with kWaveOutDone and the header as param1, made from a thread
//   of the backend, never from inside a call of this table. The callback may
//   not call this table. Other messages may reach the callback; ignore them.
//   A device that fails while playing still reports every buffer done; its
//   next write is refused.
// - unprepareHeader(device, header): kWaveErrStillPlaying while the device
//   still holds the buffer; kWaveOk once it is released.
// - close(device): kWaveErrStillPlaying, and nothing happens, while a buffer
//   written has not been reported done. Otherwise plays what was handed over
//   to its end, closes the device and invalidates the handle; the answer is
//   kWaveErrError (the handle invalid all the same) when the device failed
//   while it played or while it played out the last buffers.
//
// The ALSA backend (AlsaWaveOut):
// - devices are PCM names; id is not used. numDevices counts the sound
//   cards; without a card it is 1 when the PCM `name` opens (a PCM that the
//   ALSA configuration defines, such as a file or null plugin, plays without
//   a card) and 0 otherwise.
// - a thread per open device feeds the written buffers to the PCM in order
//   and reports each done once it has been handed to the PCM completely;
//   close drains the PCM before it closes it.
// - a PCM that does not open, or does not take the format, gives ALSA's
//   reason in *reason.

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

// One buffer handed to the device.
struct WaveHeader {
  const uint8_t* data;
  uint32_t length;
  uint32_t flags;  // the backend's, between prepare and unprepare
};

using WaveOutResult = uint32_t;
using WaveOutCallback = void (*)(WaveOutDevice* device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                 uintptr_t param2);

struct WaveOutBackend {
  const char* name;
  uint32_t (*numDevices)(const char* deviceName, int* reason);
  WaveOutResult (*open)(WaveOutDevice** device, uint32_t deviceId, const char* deviceName, const WaveFormat& format,
                        WaveOutCallback callback, uintptr_t instance, uint32_t flags, int* reason);
  WaveOutResult (*prepareHeader)(WaveOutDevice* device, WaveHeader* header);
  WaveOutResult (*write)(WaveOutDevice* device, WaveHeader* header);
  WaveOutResult (*unprepareHeader)(WaveOutDevice* device, WaveHeader* header);
  WaveOutResult (*close)(WaveOutDevice* device);
};

constexpr uint16_t kWaveFormatPcm = 1;

// open flags, with the platform's values.
constexpr uint32_t kWaveFormatQuery = 0x0001;
constexpr uint32_t kWaveAllowSync = 0x0002;
constexpr uint32_t kWaveMapped = 0x0004;
constexpr uint32_t kCallbackFunction = 0x00030000;

// Callback messages.
constexpr uint32_t kWaveOutOpen = 955;
constexpr uint32_t kWaveOutClose = 956;
constexpr uint32_t kWaveOutDone = 957;

// Results.
constexpr WaveOutResult kWaveOk = 0;
constexpr WaveOutResult kWaveErrError = 1;
constexpr WaveOutResult kWaveErrBadDevice = 2;
constexpr WaveOutResult kWaveErrInvalidHandle = 5;
constexpr WaveOutResult kWaveErrNoMemory = 7;
constexpr WaveOutResult kWaveErrInvalidFlag = 10;
constexpr WaveOutResult kWaveErrInvalidParam = 11;
constexpr WaveOutResult kWaveErrBadFormat = 32;
constexpr WaveOutResult kWaveErrStillPlaying = 33;
constexpr WaveOutResult kWaveErrUnprepared = 34;

// Header flags that backends keep, with the platform's values.
constexpr uint32_t kHeaderDone = 0x0001;
constexpr uint32_t kHeaderPrepared = 0x0002;
constexpr uint32_t kHeaderInQueue = 0x0010;

// The backend in use: the ALSA backend until another is installed.
const WaveOutBackend& WaveOut();
// Installs a backend; nullptr goes back to the ALSA backend. Not while a
// device is open.
void SetWaveOutBackend(const WaveOutBackend* backend);

const WaveOutBackend& AlsaWaveOut();

// A playback PCM that the ALSA configuration defines: the name to open it by
// and ALSA's description of it (which may run over several lines).
struct PlaybackDevice {
  std::string name;
  std::string description;
};
std::vector<PlaybackDevice> AlsaPlaybackDevices();

}  // namespace platform
