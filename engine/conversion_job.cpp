#include "engine/conversion_job.h"

#include <algorithm>
#include <limits>
#include <new>

#include "audio/resampler.h"
#include "audio/routing_thread.h"
#include "decoding/codec_binding.h"
#include "decoding/realaudio_reader.h"
#include "decoding/realmedia_reader.h"
#include "core/conversion_state.h"
#include "core/error_code.h"
#include "engine/identify.h"
#include "core/stream_info.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/system_error.h"
#include "platform/thread.h"
#include "sinks/pcm_format.h"
#include "sinks/playback.h"
#include "sinks/sink.h"
#include "sinks/wav_writer.h"

namespace tonvert {
namespace {

constexpr char kCompletionText[] = "Conversion completed";

// What one run of the worker owns besides the files of ConversionState.
struct Job {
  StreamInfo info{};
  BoundCodec codec;
  PcmFormat format{};
  uint32_t dataSizeOffset = 0;  // nonzero once the WAV header is written
  uint64_t dataBytes = 0;       // PCM bytes in the finished WAV
  SourceDamage damage;          // what the parse and the reader found wrong with the source
  bool seekable = true;         // false for a pipe or a device, whose sizes cannot be patched
  bool outputKept = false;      // after a stop: the destination holds what was converted
  RealMediaPackets packets;     // a .rm stream's packets, as the classifying walk found them
};

// Closes a file the job does not keep: an unfinished output is removed.
void CloseFile(platform::File*& file) {
  platform::FileClose(file);
  file = nullptr;
}

// Puts the finished output in place of the destination (a close that fails
// is a failed write: 104).
void CommitOutput() {
  platform::File*& output = State().outputFile;
  const bool committed = output == nullptr || platform::FileCommit(output);
  output = nullptr;
  if (!committed) RaiseError(kErrWriteFile);
}

// No RealAudio codec codes below this; a header that says less is damaged.
constexpr uint32_t kLeastPlausibleBitRate = 1000;

// The WAV sizes are 32-bit. A conversion whose data would pass them, by the
// bit rate its header states, is refused before a byte of it is written. A
// header without a plausible bit rate leaves it to the 104 at the limit.
void RefuseOversizedOutput(const Job& job) {
  const StreamInfo& info = job.info;
  if (info.bitRate < kLeastPlausibleBitRate) return;
  const int64_t fileLength = platform::FileLength(State().sourceFile);
  const uint64_t sourceAudio = std::min<uint64_t>(info.audioBytes, fileLength < 0 ? 0 : uint64_t(fileLength));
  const uint64_t projectedData = sourceAudio * 8 * job.format.nAvgBytesPerSec / info.bitRate;
  if (kWavHeaderBytes - 8 + projectedData > std::numeric_limits<uint32_t>::max()) RaiseError(kErrOutputTooLarge);
}

// The seconds of audio delivered, and of the audio announced at the same
// rate of PCM per compressed byte (at the stream's nominal rate when nothing
// was decoded).
void MeasureConverted(SourceDamage& damage, uint32_t dataBytes, const PcmFormat& format) {
  damage.converted = true;
  if (format.nAvgBytesPerSec != 0) damage.secondsConverted = double(dataBytes) / format.nAvgBytesPerSec;
  if (damage.audioBytesConverted != 0) {
    damage.secondsAnnounced =
        damage.secondsConverted * double(damage.audioBytesAnnounced) / double(damage.audioBytesConverted);
  }
}

// The INFO list after the PCM, then the sizes. A device or a pipe took the
// WAV as a stream, its list in the header: there is nothing to seek back to.
void EndWav(platform::File* output, const Job& job, uint32_t dataBytes) {
  if (!job.seekable) return;
  const uint32_t listSizeOffset = WriteInfoList(output, job.info);
  PatchWavSizes(output, job.dataSizeOffset, listSizeOffset, dataBytes);
}

// Steps that may raise: from the signature to the patched WAV sizes.
void ConvertStream(Job& job) {
  ConversionState& state = State();
  // A FIFO waits for its reader here, where a stop ends the wait; a job
  // that then fails closes it, so that the reader is not left waiting.
  if (WritesFile(state.outputSink) && !platform::FileAwaitReader(state.outputFile, state.stopRequested)) {
    RaiseError(state.stopRequested ? kNoError : kErrOpenFile);
  }
  // As the Load command does; its walk of the packets is the job's only one.
  ClassifySource(state.sourceFile, job.info, &job.damage, &state.stopRequested, &job.packets);

  if (!BindCodec(job.info, job.codec)) RaiseError(kNoError);  // BindCodec stored 106 or 107
  // Only the CD form resamples: its FFT plans and curve would weigh on the
  // start of every short file in the other forms.
  if (job.info.sampleRate == 0) RaiseError(kErrUnsupportedLayout);
  if (state.outputMode == OutputMode::ResampleForCD) SetUpResampler(job.info);

  job.format = MakePcmFormat(state.outputMode, job.info);
  const bool writesFile = WritesFile(state.outputSink);
  if (writesFile) {
    job.seekable = platform::FileIsRegular(state.outputFile);
    if (job.seekable) {
      RefuseOversizedOutput(job);
      job.dataSizeOffset = WriteWavHeader(state.outputFile, job.format);
    } else {
      job.dataSizeOffset = WriteStreamWavHeader(state.outputFile, job.format, job.info);
    }
    // Resampling beside decoding, where the thread can be had; the output
    // is the same either way.
    StartRoutingThread(state.outputFile, job.info);
  } else {
    OpenPlayback(job.format);
  }

  const uint32_t dataBytes =
      job.info.signature == kSignatureRealAudio
          ? DecodeRealAudio(state.sourceFile, state.outputFile, job.info, job.codec, state.progressControl, job.damage)
          : DecodeRealMedia(state.sourceFile, state.outputFile, job.info, job.codec, state.progressControl, job.damage,
                            &job.packets);
  // The readers end a chunk or a group quietly where a read or a seek fails;
  // a source that failed underneath them was not read to its end.
  if (platform::FileHasFailed(state.sourceFile)) RaiseError(kErrReadFile);
  MeasureConverted(job.damage, dataBytes, job.format);

  job.dataBytes = dataBytes;
  if (writesFile) EndWav(state.outputFile, job, dataBytes);
}

// A stopped conversion keeps what it wrote as a WAV file of its own: the PCM
// up to the stop, padded to even, the INFO list and the sizes of that.
void FinishStoppedOutput(Job& job) {
  platform::File* output = State().outputFile;
  const int64_t end = platform::FilePosition(output);
  const int64_t dataStart = int64_t{job.dataSizeOffset} + 4;
  if (end < dataStart || end - dataStart > std::numeric_limits<uint32_t>::max()) RaiseError(kErrWriteFile);
  const uint32_t dataBytes = static_cast<uint32_t>(end - dataStart);
  if (dataBytes % 2 == 1) {
    const uint8_t pad = 0;
    WriteOutput(output, &pad, 1);
  }
  EndWav(output, job, dataBytes);
  job.dataBytes = dataBytes;
  MeasureConverted(job.damage, dataBytes, job.format);
}

// Closes both files, putting a finished output in place of the destination,
// or lets the queued playback buffers play out and closes the device.
// Returns the code of a sink that fails while it is closed (104 for the file,
// 110 for the device), so that nothing raised here leaves the worker thread.
ErrorCode CloseSinks() {
  ConversionState& state = State();
  CloseFile(state.sourceFile);
  try {
    CommitOutput();
    PlayRemainder();  // nothing to do when no device is open
    ClosePlayback();
  } catch (const RaisedError& error) {
    return error.code;
  }
  return kNoError;
}

// Closes everything a failed job opened; its unfinished output is removed,
// so the destination holds what it held before.
void DiscardSinks() {
  ConversionState& state = State();
  CloseFile(state.sourceFile);
  CloseFile(state.outputFile);
  try {
    ClosePlayback();
  } catch (const RaisedError&) {
    // the job has failed already; its own code stands
  }
}

// The one error path: everything closed and released, the bar back at 0.
void EndFailedJob(Job& job) {
  EndRoutingThread();  // it writes to the output: before the files close
  DiscardSinks();
  ReleaseResampler();
  ReleaseCodec(job.codec);
  SetProgressPosition(State().progressControl, 0);
}

// A stop ends the job like a failure, except that a new WAV file keeps what
// was converted (see FinishStoppedOutput). A file that was there before the
// job is worth more than part of its replacement: it is left as it was.
// Returns 0, or the code of a failure to finish the kept file, which then
// leaves the destination as it was.
ErrorCode EndStoppedJob(Job& job) {
  ErrorCode code = kNoError;
  if (job.dataSizeOffset != 0 && !platform::FileReplacesExisting(State().outputFile)) {
    // The blocks already queued for the routing thread are part of what was
    // converted: they go into the file before its end is written.
    EndRoutingThread();
    try {
      // What the resampler holds, and its crossfade tail, end the file.
      FlushResampler(State().outputFile, job.info);
      if (job.seekable) FinishStoppedOutput(job);
      CommitOutput();
      job.outputKept = true;
    } catch (const RaisedError& error) {
      code = error.code;
    }
  }
  EndFailedJob(job);
  return code;
}

void ShowCompletion() {
  ConversionState& state = State();
  if (state.outputSink != OutputSink::FileWithNotice) return;
  OwnerWindow* owner = state.ownerWindow;
  if (owner != nullptr && owner->showCompletion != nullptr) owner->showCompletion(owner->context, kCompletionText);
}

void RunConversionThread(void*) { RunConversion(); }

// The one place where a job's result is stored: lastError carries the failing
// code (0 otherwise), so that the error box shows exactly this job's failure.
// `side` and the OS's reason go with a failure only; what was kept with a
// success or a stop; the damage found in the source with every outcome.
void StoreJobResult(JobOutcome outcome, ErrorCode code, FailedSide side = FailedSide::None, int systemError = 0,
                    const Job* job = nullptr) {
  ConversionState& state = State();
  const bool failed = outcome == JobOutcome::Failed;
  const bool kept = job != nullptr && (outcome == JobOutcome::Succeeded || job->outputKept);
  state.jobResult = JobResult{.outcome = outcome,
                              .code = failed ? code : kNoError,
                              .side = failed ? side : FailedSide::None,
                              .systemError = failed ? systemError : 0,
                              .dataBytes = kept ? job->dataBytes : 0,
                              .bytesPerSecond = kept ? job->format.nAvgBytesPerSec : 0,
                              .damage = job != nullptr ? job->damage : SourceDamage{},
                              .outputKept = kept && WritesFile(state.outputSink)};
  state.lastError = state.jobResult.code;
}

// A refused start: the reason of the open or create that failed just now on
// this thread goes with it, taken before a file opened already is closed.
bool RefuseStart(ErrorCode code, FailedSide side) {
  const int reason = platform::LastSystemError();
  CloseFile(State().sourceFile);
  StoreJobResult(JobOutcome::Failed, code, side, reason);
  return false;
}

// The end a worker's failure belongs to, known from its code.
FailedSide SideOf(ErrorCode code) {
  switch (code) {
    case kErrReadFile:
      return FailedSide::Source;
    case kErrWriteFile:
    case kErrOpenFile:  // the worker opens only a FIFO destination
      return FailedSide::Destination;
    case kErrOpenDevice:
    case kErrPlaySound:
      return FailedSide::Device;
    default:
      return FailedSide::None;
  }
}

// A failed worker: raised 0 means the failing step stored its code. The OS's
// reason goes with it where the failure is a file's or the device's.
void StoreFailure(ErrorCode code, int reason, const Job& job) {
  if (code == kNoError) code = State().lastError.load();
  const FailedSide side = SideOf(code);
  StoreJobResult(JobOutcome::Failed, code, side, side == FailedSide::None ? 0 : reason, &job);
}

}  // namespace

void SetOutputMode(OutputMode mode) { State().outputMode = mode; }

bool StartConversion(const char* sourcePath, const char* destinationPath, ProgressControl* progress,
                     OutputSink sink, ExistingOutput existing) {
  ConversionState& state = State();
  if (state.busy.load(std::memory_order_acquire)) return false;
  StoreJobResult(JobOutcome::Running, kNoError);
  state.outputSink = sink;
  const bool writesFile = WritesFile(sink);
  // A finished output replaces the destination: it must never be the source itself.
  if (writesFile && platform::SameFile(sourcePath, destinationPath)) {
    platform::RecordSystemError(0);  // no OS failure: the destination is refused by rule
    return RefuseStart(kErrOpenFile, FailedSide::Destination);
  }
  state.sourceFile = platform::FileOpenRead(sourcePath);
  if (state.sourceFile == nullptr) return RefuseStart(kErrOpenFile, FailedSide::Source);
  if (writesFile) {
    state.outputFile = platform::FileCreateReplacing(
        destinationPath,
        existing == ExistingOutput::Replace ? platform::ReplaceRule::Replace : platform::ReplaceRule::KeepExisting);
    if (state.outputFile == nullptr) return RefuseStart(kErrOpenFile, FailedSide::Destination);
  }
  state.busy.store(true, std::memory_order_relaxed);
  state.stopRequested = false;
  state.progressControl = progress;
  if (!platform::ThreadStart(RunConversionThread, nullptr)) {
    CloseFile(state.sourceFile);
    CloseFile(state.outputFile);
    StoreJobResult(JobOutcome::Failed, kErrStartThread);
    state.busy.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void RunConversion() {
  Job job;
  ResetPlayback();

  ErrorCode code = kNoError;
  bool failed = CatchFailure([&job] { ConvertStream(job); }, code);
  // A converted stream still fails where a sink fails to close.
  if (!failed) failed = (code = CloseSinks()) != kNoError;
  // Raised 0: a stop request, or a failure whose code the failing step stored.
  if (failed && code == kNoError && State().stopRequested) {
    code = EndStoppedJob(job);
    if (code == kNoError) {
      StoreJobResult(JobOutcome::Stopped, kNoError, FailedSide::None, 0, &job);
    } else {
      StoreFailure(code, platform::LastSystemError(), job);
    }
  } else if (failed) {
    const int reason = platform::LastSystemError();  // before closing can touch it
    EndFailedJob(job);
    StoreFailure(code, reason, job);
  } else {
    ReleaseCodec(job.codec);
    StoreJobResult(JobOutcome::Succeeded, kNoError, FailedSide::None, 0, &job);
    ShowCompletion();
  }
  State().busy.store(false, std::memory_order_release);
  State().busy.notify_all();  // for a front end that waits for the end rather than looking
}

}  // namespace tonvert
