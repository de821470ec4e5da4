#pragma once
// The conversion job: one source converted into a file or played, on a
// worker thread of its own. Its settings, its files and its result are its
// own, so that several jobs can run in one process at once (those that
// decode with one codec module take turns: a module is one decoder).

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "audio/equalizer_entry.h"
#include "audio/sinc_stage.h"
#include "core/job_result.h"
#include "core/output_types.h"

namespace tonvert {

// What a file sink does with a file that is at the destination: replace it,
// or leave it (refused at the start with EEXIST as the reason, and where one
// appears while the job runs, the job fails with kErrWriteFile and EEXIST at its end).
enum class ExistingOutput { Replace, Keep };

// What a front end asks a job to do.
struct JobRequest {
  std::string source;
  std::string destination;  // the file a file sink writes; unused for playback
  OutputSink sink = OutputSink::FileWithNotice;
  OutputMode mode = OutputMode::UseOriginal;
  OutputFormat format = OutputFormat::Wav;
  int compressionLevel = kDefaultFlacCompressionLevel;  // FLAC's, 0 (fastest) to 8 (smallest)
  ExistingOutput existing = ExistingOutput::Replace;
  // A batch's --dest folder, which the destination lies below; empty for
  // none. Nothing below it is followed: a symbolic link where the file or
  // one of its folders goes refuses the start with kErrLinkBelowDestination
  // (ELOOP as the reason), see platform/below_root.h.
  std::string destinationRoot;
  // What a stop does with a new regular file begun (a FIFO or a device takes
  // the end of its stream either way).
  StoppedOutput stopped = StoppedOutput::Keep;
  std::string playbackDevice = "default";           // the wave output device a Playback job opens
  EqualizerValues equalizer;                        // shapes the CD form; off unless enabled
  ResamplerKind resampler = ResamplerKind::Linear;  // the CD form's road to 44100 Hz
  // The processors the job may keep busy: its resampling workers and FLAC
  // encoder threads stay within them (0: all of the machine's). A batch
  // running several jobs at once gives each its share.
  int processors = 0;
  // Whether the create of the file reads its folder to remove the
  // temporaries of killed runs; a batch's child leaves that to its batch,
  // which does it once a folder.
  bool removesLitter = true;
};

// What a job tells its front end, on the job's own thread. The job goes on
// when a call returns, so a front end's call takes the news and returns at
// once (one that has to do more hands it to its own thread); the job itself
// never waits for a front end.
struct JobObservers {
  // The output is open: the file begun, or the device playing. Once, before
  // the first position; a job that fails or stops before never calls it.
  // With the source's length in seconds, as its walk found it (0 when the
  // stream does not give one), so that a front end need not walk it again.
  std::function<void(double audioSeconds)> opened;
  // The bar moved: a position 0..100, only when it differs from the last one.
  std::function<void(int position)> progress;
  // The job has ended, with its result; the last call of the job.
  std::function<void(const JobResult& result)> ended;
};

// The text a front end shows at the end of a FileWithNotice job that succeeded.
inline constexpr char kCompletionText[] = "Conversion completed";

// True when `result` of a job with `sink` calls for that notice.
bool AsksForCompletionNotice(OutputSink sink, const JobResult& result);

class ConversionJob {
 public:
  ConversionJob(JobRequest request, JobObservers observers = {});
  // Stops a running job and waits for its end.
  ~ConversionJob();
  ConversionJob(const ConversionJob&) = delete;
  ConversionJob& operator=(const ConversionJob&) = delete;

  // Opens the source (and, for the file sinks, creates the file that takes
  // the destination's place when the job succeeds or, where the destination
  // did not exist, is stopped; a failed job leaves the destination as it
  // was) and starts the worker. False when nothing was started: the result
  // (Failed) holds kErrOpenFile when a file failed to open, naming its side
  // and the OS's reason, kErrStartThread when the worker could not start;
  // the observers are not called then. A job starts once.
  bool Start();

  // Asks the job to stop at its next boundary; a stop before Start stops it at once.
  void RequestStop();

  // The equalizer of a running CD job: the change reaches the output at the next block.
  void SetEqualizer(const EqualizerValues& values);

  // Waits for the end of a started job and returns its result: the worker
  // stores its outcome (with its failing code, the side and the OS's reason
  // of a file or device failure) before it ends. Returns the refusal at
  // once for a job whose start failed.
  JobResult Wait();

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
  std::atomic<bool> stopRequested_{false};
};

}  // namespace tonvert
