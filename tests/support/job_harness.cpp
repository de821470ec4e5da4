/*
 * Runs one conversion job at a time for tests, from settings held in a process-wide front end, and
 * checks what the job left behind. StartJob copies the settings into a request and hooks two
 * observers: one moves the recorded progress bar, the other stores the result and then wakes
 * WaitForJobEnd. The waiter relies on the ended flag under the mutex, so results are stored before
 * it is set. The remaining helpers drive the test codec module through its exported symbols, read
 * mappings and descriptors from /proc, and build expected PCM.
 */
#include "tests/support/job_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "audio/equalizer_entry.h"
#include "platform/library.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

// The front end's one job and the end it waits for.
struct RunningJob {
  std::unique_ptr<ConversionJob> job;
  std::mutex lock;
  std::condition_variable endedChanged;
  // Starts true, so a wait made before any job returns at once.
  bool ended = true;  // under lock
};

RunningJob& Running() {
  static RunningJob running;
  return running;
}

void StoreResult(const JobResult& result) {
  TestFrontEnd& front = FrontEnd();
  front.jobResult = result;
  front.missingCodec = result.missingCodec;
  front.lastError = result.code;
}

}  // namespace

TestFrontEnd& FrontEnd() {
  static TestFrontEnd front;
  return front;
}

void FrontEndRecord::RecordPosition(void* context, int position) {
  auto* record = static_cast<FrontEndRecord*>(context);
  record->positions.push_back(position);
  // The match is exact: with stopAtPosition 50, a bar going from 49 to 51 requests nothing. The
  // default -1 is meant to lie outside the bar's positions.
  if (position == record->stopAtPosition) RequestStop();
}

void SetJobMode(OutputMode mode) { FrontEnd().outputMode = mode; }

void SetJobFormat(OutputFormat format, int compressionLevel) {
  FrontEnd().outputFormat = format;
  FrontEnd().compressionLevel = compressionLevel;
}

bool StartJob(const std::string& source, const std::string& destination, FrontEndRecord& record, OutputSink sink,
              ExistingOutput existing, const std::string& destinationRoot, StoppedOutput stopped) {
  TestFrontEnd& front = FrontEnd();
  RunningJob& running = Running();
  EXPECT_FALSE(front.busy) << "the job before is still running";
  running.job.reset();
  JobRequest request;
  request.source = source;
  request.destination = destination;
  request.sink = sink;
  request.mode = front.outputMode;
  request.format = front.outputFormat;
  request.compressionLevel = front.compressionLevel;
  request.existing = existing;
  request.destinationRoot = destinationRoot;
  request.stopped = stopped;
  request.playbackDevice = front.playbackDevice;
  request.equalizer = LoadEqualizerValues(front.equalizer);
  JobObservers observers;
  // The record is captured by reference, so it must outlive the job.
  observers.progress = [&record](int position) { SetProgressPosition(&record.progress, position); };
  observers.ended = [&record, &running, sink](const JobResult& result) {
    if (AsksForCompletionNotice(sink, result)) record.notices.push_back(kCompletionText);
    StoreResult(result);
    // The notice and the result are written before the lock is taken. A waiter that sees ended
    // under the same lock therefore sees them complete, although jobResult itself is not atomic.
    const std::lock_guard<std::mutex> hold(running.lock);
    FrontEnd().busy = false;
    running.ended = true;
    running.endedChanged.notify_all();
  };
  running.job = std::make_unique<ConversionJob>(std::move(request), std::move(observers));
  // Replaces the previous job's result before the start, since a short job may store its own
  // before Start returns.
  JobResult starting;
  starting.outcome = JobOutcome::Running;
  StoreResult(starting);
  front.stopRequested = false;
  {
    const std::lock_guard<std::mutex> hold(running.lock);
    // Must precede Start as well: cleared afterwards, it could overwrite the end of a job that had
    // already finished, and the wait would run to its bound.
    running.ended = false;
    front.busy = true;
  }
  if (running.job->Start()) return true;
  // After a failed start the reason is taken from Wait, and the flags are put back so that the
  // next wait does not block and the next StartJob is accepted.
  StoreResult(running.job->Wait());
  const std::lock_guard<std::mutex> hold(running.lock);
  running.ended = true;
  front.busy = false;
  return false;
}

void RequestStop() {
  FrontEnd().stopRequested = true;
  if (Running().job != nullptr) Running().job->RequestStop();
}

bool WaitForJobEnd(int boundMilliseconds) {
  RunningJob& running = Running();
  std::unique_lock<std::mutex> hold(running.lock);
  // The predicate covers both spurious wakeups and a job that ended before the wait began.
  return running.endedChanged.wait_for(hold, std::chrono::milliseconds(boundMilliseconds),
                                       [&] { return running.ended; });
}

bool RunJob(const std::string& source, const std::string& destination, OutputSink sink, OutputMode mode,
            FrontEndRecord& record, ExistingOutput existing, StoppedOutput stopped) {
  SetJobMode(mode);
  if (!StartJob(source, destination, record, sink, existing, "", stopped)) return false;
  // A timeout fails the test but the function still returns true, which says only that the job
  // started.
  EXPECT_TRUE(WaitForJobEnd());
  return true;
}

// When loading fails the handle stays null. The methods that look up symbols need a loaded
// library, so a test checks loaded() first.
HeldTestModule::HeldTestModule() : library_(platform::LibraryLoad((CodecDir() + "ra32test.so").c_str())) {
  if (library_ == nullptr) return;
  reinterpret_cast<TestModuleResetFn>(platform::LibrarySymbol(library_, "TestModuleReset"))();
}

HeldTestModule::~HeldTestModule() { platform::LibraryRelease(library_); }

TestModuleCounts HeldTestModule::Counts() const {
  TestModuleCounts counts{};
  reinterpret_cast<TestModuleGetCountsFn>(platform::LibrarySymbol(library_, "TestModuleGetCounts"))(&counts);
  return counts;
}

void HeldTestModule::RefuseInit(bool refuse) const {
  reinterpret_cast<TestModuleControlFn>(platform::LibrarySymbol(library_, "TestModuleControl"))(refuse ? 1 : 0);
}

void HeldTestModule::HoldDecodeAt(uint32_t decodeNumber) const {
  reinterpret_cast<TestModuleHoldAtFn>(platform::LibrarySymbol(library_, "TestModuleHoldAt"))(decodeNumber);
}

void HeldTestModule::ReleaseDecode() const {
  reinterpret_cast<TestModuleReleaseFn>(platform::LibrarySymbol(library_, "TestModuleRelease"))();
}

bool HeldTestModule::ReleaseAndCheckUnloaded() {
  platform::LibraryRelease(library_);
  // Cleared so that the destructor does not release the same reference a second time.
  library_ = nullptr;
  return !ModuleMapped("ra32test.so");
}

bool ModuleMapped(const std::string& fileName) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // Compares the end of the line including the slash, so "/x/ra32test.so" matches and
    // "/x/myra32test.so" does not. The size check keeps the start offset from wrapping below zero.
    if (line.size() > fileName.size() &&
        line.compare(line.size() - fileName.size() - 1, std::string::npos, "/" + fileName) == 0) {
      return true;
    }
  }
  return false;
}

int OpenDescriptorCount() {
  int count = 0;
  // The iterator's own descriptor on the folder is counted too, so results are meaningful when
  // compared with each other.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::string TestModuleOutput16Mono(const std::string& frame) {
  std::string out;
  for (size_t j = 0; j < frame.size(); ++j) {
    out += frame[j];
    // The second byte wraps every 128 positions: index 130 gives 2.
    out += static_cast<char>(j & 0x7F);
  }
  return out;
}

std::string TestModuleOutput16Mono(const std::string& audio, size_t frameSize) {
  std::string out;
  // The index restarts with each frame, and an incomplete tail is dropped: 10 bytes in frames of 4
  // give two frames. frameSize must not be 0, or the loop would not advance.
  for (size_t start = 0; start + frameSize <= audio.size(); start += frameSize) {
    out += TestModuleOutput16Mono(audio.substr(start, frameSize));
  }
  return out;
}

}  // namespace tonvert::test
