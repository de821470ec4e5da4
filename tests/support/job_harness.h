#pragma once
// Running whole conversion jobs in tests: a recording progress bar and owner
// window, the test codec module held open so that its counters outlive the
// job, and the checks that a job left nothing open behind it.

#include <atomic>
#include <string>
#include <vector>

#include "codecs/test_module.h"
#include "core/front_end.h"
#include "core/output_types.h"
#include "engine/conversion_job.h"

namespace platform {
struct Library;
}

namespace tonvert::test {

// What the job showed its front end. Written by the worker, read by the test
// after busy has fallen.
struct FrontEndRecord {
  std::vector<int> positions;
  std::vector<std::string> notices;
  int stopAtPosition = -1;                // requests a stop when the bar reaches it
  std::atomic<bool> holdNotice{false};    // the notice waits while this is set
  std::atomic<bool> noticeShowing{false};

  ProgressControl progress{this, RecordPosition};
  OwnerWindow owner{this, RecordNotice};

  static void RecordPosition(void* context, int position);
  static void RecordNotice(void* context, const char* text);
};

// Starts a job on `source` and waits for it; false when it did not start.
// The output mode is `mode`; the front end is `record`.
bool RunJob(const std::string& source, const std::string& destination, OutputSink sink, OutputMode mode,
            FrontEndRecord& record, ExistingOutput existing = ExistingOutput::Replace,
            StoppedOutput stopped = StoppedOutput::Keep);

// ra32test.so, loaded by the test itself for the length of one test.
class HeldTestModule {
 public:
  HeldTestModule();
  ~HeldTestModule();
  HeldTestModule(const HeldTestModule&) = delete;
  HeldTestModule& operator=(const HeldTestModule&) = delete;

  bool loaded() const { return library_ != nullptr; }
  TestModuleCounts Counts() const;
  void RefuseInit(bool refuse) const;
  // Drops the test's own reference; true when the module is then gone from
  // the process, that is when the job released exactly the reference it took.
  bool ReleaseAndCheckUnloaded();

 private:
  platform::Library* library_;
};

// True while a file of that name is mapped into the process.
bool ModuleMapped(const std::string& fileName);
// The number of open file descriptors of the process.
int OpenDescriptorCount();

// The test module's output for one frame in 16-bit mono: byte b at index j
// gives the sample bytes b, j mod 128.
std::string TestModuleOutput16Mono(const std::string& frame);
// The same for a whole stream of frames of frameSize bytes.
std::string TestModuleOutput16Mono(const std::string& audio, size_t frameSize);

}  // namespace tonvert::test
