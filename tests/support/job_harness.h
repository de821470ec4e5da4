#pragma once
// Running whole conversion jobs in tests: a test front end that starts one
// job at a time from its settings and keeps what the job left, a recording
// progress bar, the test codec module held open so that its counters outlive
// the job, and the checks that a job left nothing open behind it.

#include <atomic>
#include <string>
#include <vector>

#include "codecs/test_module.h"
#include "core/equalizer_settings.h"
#include "core/front_end.h"
#include "core/job_result.h"
#include "core/output_types.h"
#include "engine/conversion_job.h"

namespace platform {
struct Library;
}

namespace tonvert::test {

// The tests' front end, as a dialog keeps its job: the settings the next job
// started through it takes, and what the latest one left. The result is
// stored, on the job's thread, before busy falls; a test reads it once
// WaitForJobEnd (or RunJob) has returned.
struct TestFrontEnd {
  OutputMode outputMode = OutputMode::UseOriginal;
  OutputFormat outputFormat = OutputFormat::Wav;
  int compressionLevel = kDefaultFlacCompressionLevel;
  std::string playbackDevice = "default";
  // The settings a job takes at its start; the tests' resampler follows them
  // as a job's does (curveDirty set after each change).
  EqualizerSettings equalizer;
  std::atomic<bool> curveDirty{false};

  std::atomic<bool> busy{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<ErrorCode> lastError{kNoError};
  JobResult jobResult;
  std::string missingCodec;
};

TestFrontEnd& FrontEnd();

// What the job showed its front end. Written on the job's thread, read by
// the test after the job's end.
struct FrontEndRecord {
  std::vector<int> positions;
  std::vector<std::string> notices;  // "Conversion completed", as the dialog would show it
  int stopAtPosition = -1;           // requests a stop when the bar reaches it

  ProgressControl progress{this, RecordPosition};

  static void RecordPosition(void* context, int position);
};

// The output form and the file format of the next jobs.
void SetJobMode(OutputMode mode);
void SetJobFormat(OutputFormat format, int compressionLevel);

// Starts a job on `source` with the front end's settings, `record` taking
// what it shows; false when it did not start (the front end holds why). One
// job at a time: the one before must have ended.
bool StartJob(const std::string& source, const std::string& destination, FrontEndRecord& record, OutputSink sink,
              ExistingOutput existing = ExistingOutput::Replace, const std::string& destinationRoot = "",
              StoppedOutput stopped = StoppedOutput::Keep);

// Asks the running job to stop.
void RequestStop();

// True once the running job has ended and its result is stored; false when
// it is still running after the bound, so that a job that never ends fails
// its test instead of hanging it.
bool WaitForJobEnd(int boundMilliseconds = 60000);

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
  // The decodeNumber-th Decode of the next job waits until Release (20 s at most).
  void HoldDecodeAt(uint32_t decodeNumber) const;
  void ReleaseDecode() const;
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
