#pragma once
// A wave output backend for tests: it records every call, checks the layer's
// contract as it goes, and plays the written buffers in the order written,
// from a thread of its own, as far as the test allows. Any number of devices
// may be open at once, each with the buffers it holds. Selected for its
// lifetime.
//
// Contract faults it records as violations: a call on a device that is not
// open, a buffer longer than a play buffer, a buffer changed while the
// device holds it, a write after the drain, a close that drops buffers
// (the device was not drained).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave_out.h"

namespace tonvert::test {

struct WaveOutEvent {
  std::string what;    // numDevices open refused write drain close, done, or a test's mark
  uint32_t value = 0;  // write: the length; done: the buffer's number (counted over all devices)
};

// What the double saw, copied out under its lock.
struct WaveOutRecord {
  std::vector<WaveOutEvent> events;
  std::vector<std::string> violations;
  std::string played;                           // the bytes of every buffer played, in order
  std::map<std::string, std::string> playedOn;  // the same, by the name of the device
  std::vector<uint32_t> writeLengths;
  std::string openedName;         // the name the last open asked for
  platform::WaveFormat format{};  // and its format
  int queued = 0;                 // buffers written and not yet played, on all devices
  int mostQueued = 0;             // the most that one device held at once
  int openDevices = 0;
  bool open = false;  // a device is open

  int Count(const std::string& what) const;
  // Index of the n-th (1-based) event of that name and value, or -1.
  int IndexOf(const std::string& what, uint32_t value = 0, int n = 1) const;
};

class RecordingWaveOut {
 public:
  RecordingWaveOut();
  ~RecordingWaveOut();
  RecordingWaveOut(const RecordingWaveOut&) = delete;
  RecordingWaveOut& operator=(const RecordingWaveOut&) = delete;

  // How the devices answer; set before they are opened.
  uint32_t devices = 1;
  int refuseOpenWith = 0;   // the OS's reason the open is refused with; 0: it opens
  int failWriteAt = 0;      // the n-th write (1-based, over all devices) is refused, with EIO; 0 none
  bool drainFails = false;  // the device fails while it plays out the last buffers, with EIO

  // The device plays buffers up to `count` in all; -1 (the start): every
  // buffer as soon as it is written.
  void AllowDone(int count);
  // An event of the test's own in the same log.
  void Mark(const std::string& what, uint32_t value);
  // Waits until the record satisfies `condition`; false after 20 s.
  bool WaitFor(const std::function<bool(const WaveOutRecord&)>& condition);
  WaveOutRecord Record();

 private:
  struct Device {
    std::string name;
    int held = 0;
    bool open = true;
    bool drained = false;
  };
  struct Written {
    Device* device;
    const uint8_t* data;
    std::string bytes;  // as they were when written
  };

  static RecordingWaveOut* current_;
  static const platform::WaveOutBackend kTable;

  static uint32_t NumDevices(const char* name, int* reason);
  static platform::WaveOutDevice* Open(const char* name, const platform::WaveFormat& format, int* reason);
  static bool Write(platform::WaveOutDevice* device, const uint8_t* data, uint32_t length, int* reason);
  static void AwaitHeld(platform::WaveOutDevice* device, uint32_t most);
  static bool Drain(platform::WaveOutDevice* device, int* reason);
  static bool Close(platform::WaveOutDevice* device, int* reason);
  static std::vector<platform::PlaybackDevice> ListDevices();

  void Play();
  void AddEvent(const std::string& what, uint32_t value = 0);  // with lock_ held
  // The device behind a handle; null, with a violation, when it is not open.
  Device* OpenDevice(platform::WaveOutDevice* handle, const char* call);  // with lock_ held

  std::mutex lock_;
  std::condition_variable changed_;
  WaveOutRecord record_;
  std::vector<std::unique_ptr<Device>> devices_;  // every device opened, kept until the end
  std::deque<Written> queue_;                     // over all devices, in the order written
  int allowed_ = -1;
  int done_ = 0;
  int writes_ = 0;
  bool stopping_ = false;
  std::thread player_;
};

}  // namespace tonvert::test
