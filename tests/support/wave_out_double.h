#pragma once
// A wave output backend for tests: it records every call, checks the layer's
// contract as it goes, and plays the written buffers in order from a thread
// of its own, as far as the test allows. Installed for its lifetime.
//
// Contract faults it records as violations: a table call made from inside the
// callback, a write of an unprepared or queued header, a header longer than a
// play buffer, a buffer changed while the device holds it, an unprepare of a
// header it does not know, a close while buffers are queued or headers are
// still prepared.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wave_out.h"

namespace tonvert::test {

struct WaveOutEvent {
  std::string what;  // numDevices query open prepare write refused done unprepare still close, or a test's mark
  uint32_t value = 0;  // write: the length; query/open: the device id; done: the buffer's number
};

// What the double saw, copied out under its lock.
struct WaveOutRecord {
  std::vector<WaveOutEvent> events;
  std::vector<std::string> violations;
  std::string played;  // the bytes of every buffer reported done, in order
  std::vector<uint32_t> writeLengths;
  uint32_t queryFlags = 0;
  uint32_t openFlags = 0;
  platform::WaveFormat format{};
  int queued = 0;
  int mostQueued = 0;
  int prepared = 0;  // headers prepared and not yet unprepared
  int stillPlayingAnswers = 0;
  bool open = false;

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

  // How the device answers; set before it is opened.
  uint32_t devices = 1;
  platform::WaveOutResult queryResult = platform::kWaveOk;
  platform::WaveOutResult openResult = platform::kWaveOk;
  int failPrepareAt = 0;          // the n-th prepare is refused (1-based); 0 none
  int failWriteAt = 0;            // the n-th write is refused
  int stillPlayingPerHeader = 0;  // each done header answers "still playing" this often first
  platform::WaveOutResult closeResult = platform::kWaveOk;  // a device that fails while it drains

  // The device reports buffers done up to `count` in all; -1 (the start):
  // every buffer as soon as it is written.
  void AllowDone(int count);
  // An event of the test's own in the same log.
  void Mark(const std::string& what, uint32_t value);
  // Waits until the record satisfies `condition`; false after 20 s.
  bool WaitFor(const std::function<bool(const WaveOutRecord&)>& condition);
  WaveOutRecord Record();

 private:
  struct Written {
    platform::WaveHeader* header;
    std::string bytes;  // as they were when written
  };

  static RecordingWaveOut* current_;
  static thread_local bool inCallback_;
  static const platform::WaveOutBackend kTable;

  static uint32_t NumDevices(const char* name, int* reason);
  static platform::WaveOutResult Open(platform::WaveOutDevice** device, uint32_t id, const char* name,
                                      const platform::WaveFormat& format, platform::WaveOutCallback callback,
                                      uintptr_t instance, uint32_t flags, int* reason);
  static platform::WaveOutResult Prepare(platform::WaveOutDevice* device, platform::WaveHeader* header);
  static platform::WaveOutResult Write(platform::WaveOutDevice* device, platform::WaveHeader* header);
  static platform::WaveOutResult Unprepare(platform::WaveOutDevice* device, platform::WaveHeader* header);
  static platform::WaveOutResult Close(platform::WaveOutDevice* device);

  void Play();
  void AddEvent(const std::string& what, uint32_t value = 0);  // with lock_ held
  void CheckCall(const char* name);                            // with lock_ held

  std::mutex lock_;
  std::condition_variable changed_;
  WaveOutRecord record_;
  std::deque<Written> queue_;
  std::map<platform::WaveHeader*, int> headers_;  // prepared headers: "still playing" answers left, -1 while queued
  platform::WaveOutCallback callback_ = nullptr;
  uintptr_t instance_ = 0;
  int allowed_ = -1;
  int done_ = 0;
  int prepares_ = 0;
  int writes_ = 0;
  bool stopping_ = false;
  std::thread player_;
};

// The handle the double gives out for its device.
platform::WaveOutDevice* DoubleDeviceHandle();

}  // namespace tonvert::test
