/*
 * Simulates a wave output device whose static table functions reach the one live instance through
 * current_. Write queues a header with a copy of its bytes; the player thread takes it from there,
 * compares the bytes, logs it as done and calls the sink back. Calls and player share the record,
 * the queue and the header states under lock_, and changed_ wakes both the player and waiting
 * tests. A header goes from 0 when prepared to -1 while queued, then to the number of "still
 * playing" answers it has left.
 */
#include "tests/support/wave_out_double.h"

#include <algorithm>
#include <chrono>

namespace tonvert::test {
namespace {

constexpr uint32_t kPlayBufferBytes = 1048576;

// Only the addresses of these two tags matter: they give distinct, non-null handles that are never
// read through.
char g_deviceTag;
char g_otherDeviceTag;

platform::WaveOutDevice* OtherDeviceHandle() { return reinterpret_cast<platform::WaveOutDevice*>(&g_otherDeviceTag); }

}  // namespace

platform::WaveOutDevice* DoubleDeviceHandle() { return reinterpret_cast<platform::WaveOutDevice*>(&g_deviceTag); }

int WaveOutRecord::Count(const std::string& what) const {
  return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const WaveOutEvent& e) { return e.what == what; }));
}

// Each match lowers n, and the one that brings it to 0 is returned: with n = 2 the first match
// leaves 1 and the second ends the search.
int WaveOutRecord::IndexOf(const std::string& what, uint32_t value, int n) const {
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].what == what && events[i].value == value && --n == 0) return static_cast<int>(i);
  }
  return -1;
}

RecordingWaveOut* RecordingWaveOut::current_ = nullptr;
// Being per thread, the flag marks only calls the player thread makes from within the callback,
// not calls other threads make meanwhile.
thread_local bool RecordingWaveOut::inCallback_ = false;
const platform::WaveOutBackend RecordingWaveOut::kTable = {
    "recording double", NumDevices, Open, Prepare, Write, Unprepare, Close,
};

RecordingWaveOut::RecordingWaveOut() {
  // The table functions dereference current_, so it is set before the table is installed.
  current_ = this;
  platform::SetWaveOutBackend(&kTable);
  player_ = std::thread([this] { Play(); });
}

// The player is joined before the table and current_ are withdrawn. Buffers still queued at that
// point are dropped without a report.
RecordingWaveOut::~RecordingWaveOut() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  player_.join();
  platform::SetWaveOutBackend(nullptr);
  current_ = nullptr;
}

void RecordingWaveOut::AllowDone(int count) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The count is a total, not an increment: after 2, a call with 3 releases one more buffer.
    allowed_ = count;
  }
  changed_.notify_all();
}

void RecordingWaveOut::Mark(const std::string& what, uint32_t value) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    AddEvent(what, value);
  }
  changed_.notify_all();
}

bool RecordingWaveOut::WaitFor(const std::function<bool(const WaveOutRecord&)>& condition) {
  std::unique_lock<std::mutex> hold(lock_);
  // The condition runs with lock_ held, so it must not call Record, Mark or AllowDone, which take
  // the same mutex.
  return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return condition(record_); });
}

WaveOutRecord RecordingWaveOut::Record() {
  std::lock_guard<std::mutex> hold(lock_);
  return record_;
}

void RecordingWaveOut::AddEvent(const std::string& what, uint32_t value) {
  record_.events.push_back({what, value});
  changed_.notify_all();
}

void RecordingWaveOut::CheckCall(const char* name) {
  if (inCallback_) record_.violations.push_back(std::string(name) + " called inside the callback");
}

// The device: plays the oldest buffer once the test allows it, then reports
// it done. Each report comes with two that the sink must ignore: the same
// header from another device, and another message from this one.
void RecordingWaveOut::Play() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    // With allowed_ and done_ both 2 the player sleeps even if buffers are queued; a negative
    // allowed_ lifts the limit.
    changed_.wait(hold, [this] { return stopping_ || (!queue_.empty() && (allowed_ < 0 || done_ < allowed_)); });
    if (stopping_) return;
    Written written = std::move(queue_.front());
    queue_.pop_front();
    platform::WaveHeader* header = written.header;
    if (std::string(reinterpret_cast<const char*>(header->data), header->length) != written.bytes) {
      record_.violations.push_back("a buffer changed while the device held it");
    }
    record_.played += written.bytes;
    --record_.queued;
    // Replaces the -1 before the callback runs, so an unprepare prompted by the report already
    // finds the header done.
    headers_[header] = stillPlayingPerHeader;
    AddEvent("done", static_cast<uint32_t>(++done_));
    const platform::WaveOutCallback callback = callback_;
    const uintptr_t instance = instance_;
    // The callback runs unlocked: a table call from inside it takes lock_ too, and would deadlock
    // here instead of being recorded as a violation.
    hold.unlock();
    changed_.notify_all();
    inCallback_ = true;
    const uintptr_t param = reinterpret_cast<uintptr_t>(header);
    // All three calls carry the same header and instance, so only the handle or the message tells
    // the genuine report, which comes last, from the others.
    callback(OtherDeviceHandle(), platform::kWaveOutDone, instance, param, 0);
    callback(DoubleDeviceHandle(), platform::kWaveOutOpen, instance, param, 0);
    callback(DoubleDeviceHandle(), platform::kWaveOutDone, instance, param, 0);
    inCallback_ = false;
    hold.lock();
  }
}

uint32_t RecordingWaveOut::NumDevices(const char*, int*) {
  RecordingWaveOut& self = *current_;
  std::lock_guard<std::mutex> hold(self.lock_);
  self.CheckCall("numDevices");
  self.AddEvent("numDevices", self.devices);
  return self.devices;
}

platform::WaveOutResult RecordingWaveOut::Open(platform::WaveOutDevice** device, uint32_t id, const char*,
                                               const platform::WaveFormat& format,
                                               platform::WaveOutCallback callback, uintptr_t instance,
                                               uint32_t flags, int*) {
  RecordingWaveOut& self = *current_;
  {
    std::lock_guard<std::mutex> hold(self.lock_);
    self.CheckCall("open");
    self.record_.format = format;
    // A query answers here, before the callback is stored or the device counts as open.
    if ((flags & platform::kWaveFormatQuery) != 0) {
      self.record_.queryFlags = flags;
      self.AddEvent("query", id);
      return self.queryResult;
    }
    self.record_.openFlags = flags;
    self.AddEvent("open", id);
    if (self.openResult != platform::kWaveOk) return self.openResult;
    if (self.record_.open) self.record_.violations.push_back("opened twice");
    self.callback_ = callback;
    self.instance_ = instance;
    self.record_.open = true;
    *device = DoubleDeviceHandle();
  }
  self.changed_.notify_all();
  return platform::kWaveOk;
}

platform::WaveOutResult RecordingWaveOut::Prepare(platform::WaveOutDevice*, platform::WaveHeader* header) {
  RecordingWaveOut& self = *current_;
  std::lock_guard<std::mutex> hold(self.lock_);
  self.CheckCall("prepareHeader");
  // Refused attempts count too, so failPrepareAt = 2 refuses just the second call. The counter is
  // at least 1 here, so 0 never matches.
  if (++self.prepares_ == self.failPrepareAt) {
    self.AddEvent("prepare refused", header->length);
    return platform::kWaveErrNoMemory;
  }
  if (header->flags != 0) self.record_.violations.push_back("a header prepared with flags set");
  self.headers_[header] = 0;
  ++self.record_.prepared;
  self.AddEvent("prepare", header->length);
  return platform::kWaveOk;
}

platform::WaveOutResult RecordingWaveOut::Write(platform::WaveOutDevice*, platform::WaveHeader* header) {
  RecordingWaveOut& self = *current_;
  {
    std::lock_guard<std::mutex> hold(self.lock_);
    self.CheckCall("write");
    // A refused write leaves the header prepared and unqueued, so it can be unprepared without
    // waiting for the player.
    if (++self.writes_ == self.failWriteAt) {
      self.AddEvent("refused", header->length);
      return platform::kWaveErrError;
    }
    auto known = self.headers_.find(header);
    if (known == self.headers_.end() || known->second < 0) {
      self.record_.violations.push_back("a write of a header that is not prepared or already queued");
      return platform::kWaveErrUnprepared;
    }
    if (header->length > kPlayBufferBytes) self.record_.violations.push_back("a header longer than a play buffer");
    known->second = -1;
    // The copy is what Play later compares with the live buffer to detect a change made while it
    // was queued.
    self.queue_.push_back({header, std::string(reinterpret_cast<const char*>(header->data), header->length)});
    self.record_.mostQueued = std::max(self.record_.mostQueued, ++self.record_.queued);
    self.record_.writeLengths.push_back(header->length);
    self.AddEvent("write", header->length);
  }
  self.changed_.notify_all();
  return platform::kWaveOk;
}

platform::WaveOutResult RecordingWaveOut::Unprepare(platform::WaveOutDevice*, platform::WaveHeader* header) {
  RecordingWaveOut& self = *current_;
  std::lock_guard<std::mutex> hold(self.lock_);
  self.CheckCall("unprepareHeader");
  auto known = self.headers_.find(header);
  if (known == self.headers_.end()) {
    self.record_.violations.push_back("an unprepare of a header that is not prepared");
    return platform::kWaveErrUnprepared;
  }
  if (known->second != 0) {  // still queued, or a done header still answering
    // A queued header stays at -1 however often it is asked about. With stillPlayingPerHeader = 2,
    // a done header is refused twice and released on the third call.
    if (known->second > 0) --known->second;
    ++self.record_.stillPlayingAnswers;
    self.AddEvent("still");
    return platform::kWaveErrStillPlaying;
  }
  self.headers_.erase(known);
  --self.record_.prepared;
  self.AddEvent("unprepare");
  return platform::kWaveOk;
}

platform::WaveOutResult RecordingWaveOut::Close(platform::WaveOutDevice* device) {
  RecordingWaveOut& self = *current_;
  {
    std::lock_guard<std::mutex> hold(self.lock_);
    self.CheckCall("close");
    if (device != DoubleDeviceHandle() || !self.record_.open) {
      self.record_.violations.push_back("a close of a device that is not open");
      return platform::kWaveErrInvalidHandle;
    }
    if (self.record_.queued > 0) {
      self.record_.violations.push_back("a close while buffers are queued");
      return platform::kWaveErrStillPlaying;
    }
    // Leftover prepared headers are recorded but do not stop the close, unlike queued buffers,
    // which leave the device open.
    if (self.record_.prepared > 0) self.record_.violations.push_back("a close while headers are still prepared");
    self.record_.open = false;
    self.AddEvent("close");
  }
  self.changed_.notify_all();
  // closeResult is returned after the device is marked closed, so even a failing close leaves
  // nothing open.
  return self.closeResult;
}

}  // namespace tonvert::test
