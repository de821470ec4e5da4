/*
 * Plays the part of a wave output device: a table of static functions forwards to the one live
 * object, which logs calls and queues the buffers written. A player thread takes buffers from the
 * front of the queue as far as the test's allowance goes, checks their bytes and records them as
 * played. One mutex guards the record, devices, queue and counters. One condition variable wakes
 * the player, blocked backend calls and waiting tests alike. A device is expected to be opened,
 * written, drained and closed in that order.
 */
#include "tests/support/wave_out_double.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tonvert::test {
namespace {

constexpr uint32_t kPlayBufferBytes = 1048576;

}  // namespace

int WaveOutRecord::Count(const std::string& what) const {
  return static_cast<int>(
      std::count_if(events.begin(), events.end(), [&](const WaveOutEvent& e) { return e.what == what; }));
}

int WaveOutRecord::IndexOf(const std::string& what, uint32_t value, int n) const {
  for (size_t i = 0; i < events.size(); ++i) {
    // n counts down on each match, so n = 2 skips the first one and returns the second.
    if (events[i].what == what && events[i].value == value && --n == 0) return static_cast<int>(i);
  }
  return -1;
}

RecordingWaveOut* RecordingWaveOut::current_ = nullptr;
const platform::WaveOutBackend RecordingWaveOut::kTable = {
    "recording double", NumDevices, Open, Write, AwaitHeld, Drain, Close, ListDevices,
};

RecordingWaveOut::RecordingWaveOut() {
  // Set before the table is installed, because the table's functions dereference it.
  current_ = this;
  platform::SetWaveOutBackend(&kTable);
  player_ = std::thread([this] { Play(); });
}

RecordingWaveOut::~RecordingWaveOut() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set under the lock so that the player cannot miss it between its check and its sleep.
    // Buffers still queued are left unplayed.
    stopping_ = true;
  }
  changed_.notify_all();
  player_.join();
  // The table is withdrawn before current_ is cleared, for the same reason that the constructor
  // sets them in the opposite order.
  platform::SetWaveOutBackend(nullptr);
  current_ = nullptr;
}

void RecordingWaveOut::AllowDone(int count) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A total, not an increment: AllowDone(3) followed by AllowDone(5) lets two more buffers play.
    allowed_ = count;
  }
  changed_.notify_all();
}

void RecordingWaveOut::Mark(const std::string& what, uint32_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  AddEvent(what, value);
}

bool RecordingWaveOut::WaitFor(const std::function<bool(const WaveOutRecord&)>& condition) {
  std::unique_lock<std::mutex> hold(lock_);
  // The condition runs with lock_ held, so it must not call Record, Mark or AllowDone, which would
  // lock it again. It is tested afresh after each event.
  return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return condition(record_); });
}

WaveOutRecord RecordingWaveOut::Record() {
  std::lock_guard<std::mutex> hold(lock_);
  return record_;
}

void RecordingWaveOut::AddEvent(const std::string& what, uint32_t value) {
  record_.events.push_back({what, value});
  // Write and Play rely on this notification too: it tells the player of a new buffer and blocked
  // calls of a finished one.
  changed_.notify_all();
}

RecordingWaveOut::Device* RecordingWaveOut::OpenDevice(platform::WaveOutDevice* handle, const char* call) {
  Device* device = reinterpret_cast<Device*>(handle);
  // The handle is compared as an address before it is dereferenced, so an unknown one is only
  // reported. Closed devices stay in devices_, which keeps their addresses from being reused by
  // later ones.
  const bool known = std::any_of(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == device; });
  if (known && device->open) return device;
  record_.violations.push_back(std::string(call) + " on a device that is not open");
  return nullptr;
}

// The devices: play the oldest buffer written once the test allows it, and
// let go of it.
void RecordingWaveOut::Play() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    // With allowed_ 2 and done_ 2 the player sleeps, even if buffers are queued, until the
    // allowance rises or the object is destroyed.
    changed_.wait(hold, [this] { return stopping_ || (!queue_.empty() && (allowed_ < 0 || done_ < allowed_)); });
    if (stopping_) return;
    const Written written = std::move(queue_.front());
    queue_.pop_front();
    // Reads the caller's memory again and compares it with the copy taken at the write. That
    // memory must therefore stay valid until the buffer is done or its device is closed.
    if (std::string(reinterpret_cast<const char*>(written.data), written.bytes.size()) != written.bytes) {
      record_.violations.push_back("a buffer changed while the device held it");
    }
    record_.played += written.bytes;
    record_.playedOn[written.device->name] += written.bytes;
    // AwaitHeld and Drain wait on this count.
    --written.device->held;
    --record_.queued;
    AddEvent("done", static_cast<uint32_t>(++done_));
  }
}

uint32_t RecordingWaveOut::NumDevices(const char*, int*) {
  RecordingWaveOut& self = *current_;
  std::lock_guard<std::mutex> hold(self.lock_);
  self.AddEvent("numDevices", self.devices);
  return self.devices;
}

platform::WaveOutDevice* RecordingWaveOut::Open(const char* name, const platform::WaveFormat& format, int* reason) {
  RecordingWaveOut& self = *current_;
  std::lock_guard<std::mutex> hold(self.lock_);
  // Name, format and event are recorded before the refusal, so a refused open also shows in the
  // log.
  self.record_.openedName = name != nullptr ? name : "";
  self.record_.format = format;
  self.AddEvent("open");
  if (self.refuseOpenWith != 0) {
    if (reason != nullptr) *reason = self.refuseOpenWith;
    return nullptr;
  }
  // The handle is the Device's address. Holding each one by unique_ptr keeps it fixed while the
  // vector grows.
  self.devices_.push_back(std::make_unique<Device>(Device{self.record_.openedName}));
  ++self.record_.openDevices;
  self.record_.open = true;
  return reinterpret_cast<platform::WaveOutDevice*>(self.devices_.back().get());
}

bool RecordingWaveOut::Write(platform::WaveOutDevice* handle, const uint8_t* data, uint32_t length, int* reason) {
  RecordingWaveOut& self = *current_;
  std::lock_guard<std::mutex> hold(self.lock_);
  Device* device = self.OpenDevice(handle, "a write");
  if (device == nullptr) return false;
  if (device->drained) self.record_.violations.push_back("a write after the drain");
  // Refused writes count as well: with failWriteAt 3 the third write fails and the fourth goes
  // through. The count is at least 1 here, so 0 refuses none.
  if (++self.writes_ == self.failWriteAt) {
    self.AddEvent("refused", length);
    if (reason != nullptr) *reason = EIO;
    return false;
  }
  if (length > kPlayBufferBytes) self.record_.violations.push_back("a buffer longer than a play buffer");
  // Keeps both the caller's pointer and a copy of the bytes, for the comparison in Play.
  self.queue_.push_back({device, data, std::string(reinterpret_cast<const char*>(data), length)});
  ++device->held;
  ++self.record_.queued;
  self.record_.mostQueued = std::max(self.record_.mostQueued, device->held);
  self.record_.writeLengths.push_back(length);
  self.AddEvent("write", length);
  return true;
}

void RecordingWaveOut::AwaitHeld(platform::WaveOutDevice* handle, uint32_t most) {
  RecordingWaveOut& self = *current_;
  std::unique_lock<std::mutex> hold(self.lock_);
  Device* device = self.OpenDevice(handle, "a wait");
  if (device == nullptr) return;
  // Waiting releases the lock so that the player can go on. There is no time limit: if the
  // allowance is used up, the call blocks until another thread raises it.
  self.changed_.wait(hold, [&] { return device->held <= static_cast<int>(most); });
}

bool RecordingWaveOut::Drain(platform::WaveOutDevice* handle, int* reason) {
  RecordingWaveOut& self = *current_;
  std::unique_lock<std::mutex> hold(self.lock_);
  Device* device = self.OpenDevice(handle, "a drain");
  if (device == nullptr) return false;
  self.changed_.wait(hold, [&] { return device->held == 0; });
  // Set before the outcome is decided, so a write after a failed drain is a violation too.
  device->drained = true;
  self.AddEvent("drain");
  if (!self.drainFails) return true;
  if (reason != nullptr) *reason = EIO;
  return false;
}

bool RecordingWaveOut::Close(platform::WaveOutDevice* handle, int*) {
  RecordingWaveOut& self = *current_;
  std::lock_guard<std::mutex> hold(self.lock_);
  Device* device = self.OpenDevice(handle, "a close");
  if (device == nullptr) return false;
  if (device->held > 0) {
    self.record_.violations.push_back("a close that drops buffers the device holds");
    // Takes out only this device's buffers, so the player will not read memory the caller may free
    // after the close. The number removed equals held, which keeps queued in step.
    std::erase_if(self.queue_, [device](const Written& w) { return w.device == device; });
    self.record_.queued -= device->held;
    device->held = 0;
  }
  device->open = false;
  // With two devices open, closing one leaves this true.
  self.record_.open = --self.record_.openDevices > 0;
  self.AddEvent("close");
  return true;
}

std::vector<platform::PlaybackDevice> RecordingWaveOut::ListDevices() { return {{"double", "The recording double"}}; }

}  // namespace tonvert::test
