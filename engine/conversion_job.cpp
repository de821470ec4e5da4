#include "engine/conversion_job.h"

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
#include "sinks/wav_writer.h"

namespace tonvert {
namespace {

constexpr char kCompletionText[] = "Conversion completed";

// What one run of the worker owns besides the files of ConversionState.
struct Job {
  StreamInfo info{};
  platform::Library* codecModule = nullptr;
  bool decoderReady = false;  // InitDecoder succeeded: FreeDecoder is due
  SourceDamage damage;        // what the parse and the reader found wrong with the source
};

void CloseFile(platform::File*& file) {
  platform::FileClose(file);
  file = nullptr;
}

void SetProgress(int position) {
  ProgressControl* progress = State().progressControl;
  if (progress != nullptr && progress->setPosition != nullptr) progress->setPosition(progress->context, position);
}

// The seconds of audio delivered, and of the audio announced at the same
// rate of PCM per compressed byte (at the stream's nominal rate when nothing
// was decoded).
void MeasureConverted(SourceDamage& damage, uint32_t dataBytes, const PcmFormat& format) {
  if (format.nAvgBytesPerSec != 0) damage.secondsConverted = double(dataBytes) / format.nAvgBytesPerSec;
  if (damage.audioBytesConverted != 0) {
    damage.secondsAnnounced =
        damage.secondsConverted * double(damage.audioBytesAnnounced) / double(damage.audioBytesConverted);
  }
}

// Steps that may raise: from the signature to the patched WAV sizes.
void ConvertStream(Job& job) {
  ConversionState& state = State();
  ClassifySource(state.sourceFile, job.info, &job.damage, &state.stopRequested);  // as the Load command does

  job.codecModule = BindCodec(job.info);
  if (job.codecModule == nullptr) RaiseError(kNoError);  // BindCodec stored 106 or 107
  job.decoderReady = true;
  SetUpResampler(job.info);

  const PcmFormat format = MakePcmFormat(state.outputMode, job.info);
  const bool writesFile = WritesFile(state.outputSink);
  uint32_t dataSizeOffset = 0;
  if (writesFile) {
    dataSizeOffset = WriteWavHeader(state.outputFile, format);
    // Resampling beside decoding, where the thread can be had; the output
    // is the same either way.
    StartRoutingThread(state.outputFile, job.info);
  } else {
    OpenPlayback(format);
  }

  const uint32_t dataBytes =
      job.info.signature == kSignatureRealAudio
          ? DecodeRealAudio(state.sourceFile, state.outputFile, job.info, state.progressControl, job.damage)
          : DecodeRealMedia(state.sourceFile, state.outputFile, job.info, state.progressControl, job.damage);
  // The readers end a chunk or a group quietly where a read or a seek fails;
  // a source that failed underneath them was not read to its end.
  if (platform::FileHasFailed(state.sourceFile)) RaiseError(kErrReadFile);
  MeasureConverted(job.damage, dataBytes, format);

  if (writesFile) {
    const uint32_t listSizeOffset = WriteInfoList(state.outputFile, job.info);
    PatchWavSizes(state.outputFile, dataSizeOffset, listSizeOffset, dataBytes);
  }
}

// Closes both files, or lets the queued playback buffers play out and closes
// the device. Returns the code of a device that fails while it is closed, so
// that nothing raised here leaves the worker thread.
ErrorCode CloseSinks() {
  ConversionState& state = State();
  CloseFile(state.sourceFile);
  CloseFile(state.outputFile);
  try {
    ClosePlayback();  // nothing to do when no device is open
  } catch (const RaisedError& error) {
    return error.code;
  }
  return kNoError;
}

void ReleaseCodec(Job& job) {
  if (job.decoderReady) Codec().freeDecoder();
  job.decoderReady = false;
  platform::LibraryRelease(job.codecModule);
  job.codecModule = nullptr;
  Codec() = CodecEntryPoints{};  // no entry point of a released module stays callable
}

// The one error path: everything closed and released, the bar back at 0.
void EndFailedJob(Job& job) {
  EndRoutingThread();  // it writes to the output: before the files close
  CloseSinks();
  ReleaseResampler();
  ReleaseCodec(job);
  SetProgress(0);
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
// `side` and the OS's reason go with a failure only; the damage found in the
// source goes with every outcome.
void StoreJobResult(JobOutcome outcome, ErrorCode code, FailedSide side = FailedSide::None, int systemError = 0,
                    const SourceDamage& damage = {}) {
  ConversionState& state = State();
  const bool failed = outcome == JobOutcome::Failed;
  state.jobResult = JobResult{.outcome = outcome,
                              .code = failed ? code : kNoError,
                              .side = failed ? side : FailedSide::None,
                              .systemError = failed ? systemError : 0,
                              .damage = damage};
  state.lastError = state.jobResult.code;
}

// A refused start: the reason of the open or create that failed just now on
// this thread goes with it.
bool RefuseStart(ErrorCode code, FailedSide side) {
  StoreJobResult(JobOutcome::Failed, code, side, platform::LastSystemError());
  return false;
}

// The end a worker's failure belongs to, known from its code.
FailedSide SideOf(ErrorCode code) {
  switch (code) {
    case kErrReadFile:
      return FailedSide::Source;
    case kErrWriteFile:
      return FailedSide::Destination;
    case kErrOpenDevice:
    case kErrPlaySound:
      return FailedSide::Device;
    default:
      return FailedSide::None;
  }
}

}  // namespace

void SetOutputMode(OutputMode mode) { State().outputMode = mode; }

bool StartConversion(const char* sourcePath, const char* destinationPath, ProgressControl* progress,
                     OutputSink sink) {
  ConversionState& state = State();
  if (state.busy.load(std::memory_order_acquire)) return false;
  StoreJobResult(JobOutcome::Running, kNoError);
  state.outputSink = sink;
  const bool writesFile = WritesFile(sink);
  // Creating the destination truncates it: it must never be the source itself.
  if (writesFile && platform::SameFile(sourcePath, destinationPath)) {
    platform::RecordSystemError(0);  // no OS failure: the destination is refused by rule
    return RefuseStart(kErrOpenFile, FailedSide::Destination);
  }
  state.sourceFile = platform::FileOpenRead(sourcePath);
  if (state.sourceFile == nullptr) return RefuseStart(kErrOpenFile, FailedSide::Source);
  if (writesFile) {
    state.outputFile = platform::FileCreate(destinationPath);
    if (state.outputFile == nullptr) {
      const int reason = platform::LastSystemError();
      CloseFile(state.sourceFile);
      StoreJobResult(JobOutcome::Failed, kErrOpenFile, FailedSide::Destination, reason);
      return false;
    }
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
  if (!failed) {
    code = CloseSinks();
    failed = code != kNoError;
  }

  if (failed) {
    const int reason = platform::LastSystemError();  // before closing can touch it
    EndFailedJob(job);
    // Raised 0: a stop request, or a failure whose code the failing step stored.
    if (code == kNoError && State().stopRequested) {
      StoreJobResult(JobOutcome::Stopped, kNoError, FailedSide::None, 0, job.damage);
    } else {
      if (code == kNoError) code = State().lastError.load();
      const FailedSide side = SideOf(code);
      StoreJobResult(JobOutcome::Failed, code, side, side == FailedSide::None ? 0 : reason, job.damage);
    }
  } else {
    ReleaseCodec(job);
    StoreJobResult(JobOutcome::Succeeded, kNoError, FailedSide::None, 0, job.damage);
    ShowCompletion();
  }
  State().busy.store(false, std::memory_order_release);
}

}  // namespace tonvert
