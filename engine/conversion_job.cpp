#include "engine/conversion_job.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "audio/gathering_sink.h"
#include "audio/parallel_resampling.h"
#include "audio/queued_sink.h"
#include "audio/resampler.h"
#include "audio/routing.h"
#include "core/error_code.h"
#include "core/stream_info.h"
#include "decoding/codec_binding.h"
#include "decoding/realaudio_reader.h"
#include "decoding/realmedia_reader.h"
#include "engine/file_description.h"
#include "engine/identify.h"
#include "engine/output_path.h"
#include "engine/text_encoding.h"
#include "platform/below_root.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "sinks/flac_writer.h"
#include "sinks/pcm_format.h"
#include "sinks/playback.h"
#include "sinks/sink.h"
#include "sinks/wav_writer.h"

namespace tonvert {
namespace {

// What a job is asked to do, as its worker sees it: the layers below see only this.
struct JobSettings {
  const JobObservers* observers = nullptr;
  platform::File* source = nullptr;
  platform::File* destination = nullptr;  // null for playback
  OutputSink sink = OutputSink::FileWithNotice;
  OutputMode mode = OutputMode::UseOriginal;
  OutputFormat format = OutputFormat::Wav;
  int compressionLevel = kDefaultFlacCompressionLevel;
  std::string device;  // the wave output device of a Playback job
  ProgressControl* progress = nullptr;
  const std::atomic<bool>* stopRequested = nullptr;
  StoppedOutput stoppedOutput = StoppedOutput::Keep;
  LiveEqualizer equalizer;  // read at the start and at the next pass after each change
  ResamplerKind resampler = ResamplerKind::Linear;
  int processors = 1;      // those the job may keep busy, at least 1
  bool equalizes = false;  // the equalizer was on at the start
};

// What jobs cannot share: a codec module, which is one decoder per process
// (its entry points take no handle of a decoder). Jobs that need the same
// module take turns; the others run side by side. A stop ends the wait for
// a turn.
class Turns {
 public:
  // Waits for the turn of `what`; false when a stop came first.
  bool Take(const std::string& what, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> hold(lock_);
    freed_.wait(hold, [&] { return stop.load() || taken_.count(what) == 0; });
    if (stop.load()) return false;
    taken_.insert(what);
    return true;
  }
  void Give(const std::string& what) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      taken_.erase(what);
    }
    freed_.notify_all();
  }
  // A stop was requested: the jobs waiting for a turn look again.
  void WakeWaiters() {
    { const std::lock_guard<std::mutex> hold(lock_); }
    freed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable freed_;
  std::set<std::string> taken_;
};

Turns& SharedTurns() {
  static Turns turns;
  return turns;
}

// A job's turn with what it cannot share, given back when the job is done with it.
class Turn {
 public:
  Turn() = default;
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    if (!what_.empty()) SharedTurns().Give(what_);
  }
  bool Take(const std::string& what, const std::atomic<bool>& stop) {
    if (!SharedTurns().Take(what, stop)) return false;
    what_ = what;
    return true;
  }

 private:
  std::string what_;
};

// What one run of the worker owns: its files (until they are closed), the
// stream, the codec and the chain of sinks the decoded blocks pass through,
// reader -> (the sinc filter) -> mode stage (doubler or resampler), behind a
// queued sink where it pays, or the resampler on several threads -> WAV
// file or playback device; a FLAC file has its encoder on a thread of its
// own, behind a queue.
struct Job {
  Turn codecTurn;  // first, so that it is given back after everything else is released
  JobSettings settings;
  platform::File* sourceFile = nullptr;  // open until the job closes it
  platform::File* outputFile = nullptr;  // open until committed or discarded
  StreamInfo info{};
  BoundCodec codec;
  PcmFormat format{};
  uint64_t dataBytes = 0;        // PCM bytes in the finished file, or played
  SourceDamage damage;           // what the parse and the reader found wrong with the source
  bool outputKept = false;       // after a stop: the destination holds what was converted
  bool outputDiscarded = false;  // after a stop: the new file begun was removed (StoppedOutput::Discard)
  RealMediaPackets packets;      // a .rm stream's packets, as the classifying walk found them
  std::unique_ptr<Resampler> resampler;
  StreamInfo resampledInfo{};  // what the resampler takes: the source, or the sinc stage's output
  std::optional<WavFileSink> wav;
  std::optional<FlacFileSink> flac;
  // The queue in front of the file's sink, where a thread of its own can
  // work beside the stages before it: the FLAC encoder, or the WAV writer
  // behind the resampling threads.
  std::optional<QueuedSink> writing;
  PlaybackSink playback;
  std::optional<ModeStage> mode;
  std::optional<QueuedSink> routing;
  std::optional<ParallelResampling> parallel;
  // The sinc road: libsoxr in front of the resampler, which then works at
  // 44100 Hz, on a thread of its own beside decoding where one can be had.
  // Last, so that its thread has ended before the stages it feeds go.
  std::optional<QueuedSink> planning;
  std::optional<SincStage> sinc;
  std::optional<QueuedSink> filtering;
  std::optional<GatheringSink> gathering;
  PcmSink* first = nullptr;   // where the reader delivers, once the chain is built
  bool outputClosed = false;  // the destination's object is released (committed or not)
  int outputReason = 0;       // the OS's reason when its commit failed
  std::string missingCodec;   // the codec whose module is not there, with its kErrNoCodec
  Outcome failure;            // how the job failed, where it happened
  int systemError = 0;        // the OS's reason for it, from the object that failed

  bool FileBegun() const { return (wav.has_value() && wav->Begun()) || (flac.has_value() && flac->Begun()); }
  bool FileSeekable() const { return wav.has_value() ? wav->Seekable() : flac.has_value() && flac->Seekable(); }
};

// Closes a file the job does not keep: an unfinished output is removed.
void CloseFile(platform::File*& file) {
  platform::FileClose(file);
  file = nullptr;
}

// Puts the finished output in place of the destination (a close that fails
// is a failed write: kErrWriteFile, its reason kept in the job).
Outcome CommitOutput(Job& job) {
  platform::File*& output = job.outputFile;
  const bool committed = output == nullptr || platform::FileCommit(output, &job.outputReason);
  output = nullptr;
  job.outputClosed = true;
  return committed ? Outcome() : Outcome::Of(FailedSide::Destination, kErrWriteFile);
}

// No RealAudio codec codes below this; a header that says less is damaged.
constexpr uint32_t kLeastPlausibleBitRate = 1000;

// The WAV sizes are 32-bit. A conversion whose data would pass them, by the
// bit rate its header states, is refused before a byte of it is written. A
// header without a plausible bit rate leaves it to the kErrWriteFile at the limit.
ErrorCode RefuseOversizedOutput(const Job& job) {
  const StreamInfo& info = job.info;
  if (info.bitRate < kLeastPlausibleBitRate) return kNoError;
  const int64_t fileLength = platform::FileLength(job.settings.source);
  const uint64_t sourceAudio = std::min<uint64_t>(info.audioBytes, fileLength < 0 ? 0 : uint64_t(fileLength));
  const uint64_t projectedData = sourceAudio * 8 * job.format.nAvgBytesPerSec / info.bitRate;
  return kWavHeaderBytes - 8 + projectedData > std::numeric_limits<uint32_t>::max() ? kErrOutputTooLarge : kNoError;
}

// The seconds of audio delivered, and of the audio announced at the same
// rate of audio per compressed byte (at the stream's nominal rate when
// nothing was decoded). The compressed bytes decoded stand for the audio
// delivered and that of the frames lost in them.
void MeasureConverted(SourceDamage& damage, uint64_t dataBytes, const PcmFormat& format) {
  damage.converted = true;
  if (format.nAvgBytesPerSec != 0) damage.secondsConverted = double(dataBytes) / format.nAvgBytesPerSec;
  if (damage.audioBytesConverted != 0) {
    damage.secondsAnnounced = (damage.secondsConverted + damage.secondsLostInFrames) *
                              double(damage.audioBytesAnnounced) / double(damage.audioBytesConverted);
  }
}

// A stored text as the FLAC comments take it: UTF-8, as `info` shows it.
std::string TagText(const char (&text)[kTextFieldSize]) {
  return SourceTextToUtf8(std::string_view(text, strnlen(text, kTextFieldSize)));
}

// A code that came out of the chain of sinks, with the end it belongs to:
// the destination or the device when the last sink noted that it failed
// itself, nothing for a stage's own failure (no memory, a refused layout).
Outcome ChainFailure(const Job& job, ErrorCode code) {
  if (job.wav.has_value() && job.wav->FileFailed()) return Outcome::Of(FailedSide::Destination, code);
  if (job.flac.has_value() && job.flac->FileFailed()) return Outcome::Of(FailedSide::Destination, code);
  if (!job.wav.has_value() && !job.flac.has_value() && job.playback.DeviceFailed()) {
    return Outcome::Of(FailedSide::Device, code);
  }
  return code;
}

// The threads a chain runs beyond its fixed ones (the job's own, its queued
// sinks' threads), within the job's processors.
struct ChainThreads {
  int resamplingWorkers = 0;  // 0: the resampler on one thread
  int flacEncoders = 1;       // 1: libFLAC on the writing thread alone
};

// Where more threads pay. Measured with bench/threads.sh (36-minute .rm
// files, 15 processors), the wall time with them over the time without:
//                  28.8   14.4   AC-3 22 kHz mono   AC-3 48 kHz stereo
//   cd WAV         1.01   0.72   0.67               1.09
//   cd+eq WAV      1.02   0.44   0.30               0.68
//   original FLAC  0.99   0.77   0.52               0.44
//   stereo FLAC    1.09   0.55   0.29               0.42
//   cd FLAC        0.63   0.29   0.34               0.49
// So: the resampling workers for the CD form, but not behind the 28.8
// decoder, which sets the pace alone, nor without the equalizer from a
// source at the output's 44100 Hz or more, where resampling down costs less
// than handing the blocks over (the equalizer as it is at the start
// decides); the FLAC encoder threads everywhere but at 28.8's own 8000 Hz,
// where that decoder is the bound again. Each within the job's processors.
// `info` is what the resampler takes (after the sinc stage: 44100 Hz).
ChainThreads ThreadsFor(const JobSettings& settings, const StreamInfo& info, const PcmFormat& output) {
  ChainThreads threads;
  if (!WritesFile(settings.sink)) return threads;  // playback keeps the pace of the device
  const bool decoderBound = std::string_view(info.codecName, strnlen(info.codecName, sizeof info.codecName)) == "28_8";
  const bool resamples = settings.mode == OutputMode::ResampleForCD;
  const bool resamplesCheaply = !settings.equalizes && info.sampleRate >= output.nSamplesPerSec;
  if (resamples && !decoderBound && !resamplesCheaply) {
    threads.resamplingWorkers = ResamplingWorkers(settings.processors);
  }
  if (settings.format == OutputFormat::Flac && (resamples || !decoderBound)) {
    threads.flacEncoders = FlacEncoderThreads(settings.processors);
  }
  return threads;
}

// The FLAC file and, where a thread can be had, the queue that lets it
// encode beside the stages before it. FLAC has no 4 GiB limit to refuse by.
Outcome BuildFlacSink(Job& job, int encoders, PcmSink*& last) {
  const StreamInfo& info = job.info;
  const FlacTags tags{TagText(info.title), TagText(info.author), TagText(info.copyright), TagText(info.comment)};
  job.flac.emplace(job.settings.destination, job.format, tags, job.settings.compressionLevel, encoders);
  if (const ErrorCode code = job.flac->Begin()) return ChainFailure(job, code);
  job.writing.emplace(*job.flac);
  job.writing->Start();
  last = &*job.writing;
  return kNoError;
}

// What the decoded blocks are gathered into before they queue for the filter.
constexpr size_t kGatheredBytes = 64 * 1024;

// On the sinc road the decoded blocks pass libsoxr's filter first, which
// runs beside the decoder where a thread can be had (on the decoding thread
// it added its whole time to the job's).
ErrorCode PutSincStageFirst(Job& job) {
  if (job.resampler == nullptr || job.settings.resampler != ResamplerKind::Sinc) return kNoError;
  // The resampler's planning, behind the filter on a thread of its own too.
  job.planning.emplace(*job.first);
  job.planning->Start();
  job.sinc.emplace(job.info, *job.planning);
  if (const ErrorCode code = job.sinc->SetUp()) return code;
  job.filtering.emplace(*job.sinc);
  job.filtering->Start();
  // The queue takes a block an item: the codec frames are gathered first.
  job.gathering.emplace(*job.filtering, kGatheredBytes);
  job.first = &*job.gathering;
  return kNoError;
}

// The chain from the last sink up: the file or the device, then the mode
// stage; where the job resamples into a file, the resampler on several
// threads instead, or on one beside decoding.
Outcome BuildChain(Job& job) {
  const JobSettings& settings = job.settings;
  const bool resamplesIntoFile = WritesFile(settings.sink) && settings.mode == OutputMode::ResampleForCD;
  // The output is the same with any number of threads.
  const ChainThreads threads = ThreadsFor(settings, job.resampledInfo, job.format);
  const int workers = threads.resamplingWorkers;
  PcmSink* last = nullptr;
  if (WritesFile(settings.sink) && settings.format == OutputFormat::Flac) {
    if (const Outcome built = BuildFlacSink(job, threads.flacEncoders, last); !built.Done()) return built;
  } else if (WritesFile(settings.sink)) {
    // A pipe or a device takes the WAV as a stream: no size to refuse it by.
    if (platform::FileIsRegular(settings.destination)) {
      if (const ErrorCode code = RefuseOversizedOutput(job)) return code;
    }
    job.wav.emplace(settings.destination, job.format, job.info);
    if (const ErrorCode code = job.wav->Begin()) return ChainFailure(job, code);
    last = &*job.wav;
    // Behind the resampling threads, writing the CD form (up to eleven bytes
    // for each decoded byte) held up the joining thread, and so the
    // decoder: the writes get a thread of their own.
    if (workers > 0) {
      job.writing.emplace(*job.wav);
      job.writing->Start();
      last = &*job.writing;
    }
  } else {
    if (const ErrorCode code = job.playback.Open(job.format, settings.device.c_str())) return ChainFailure(job, code);
    last = &job.playback;
  }
  job.mode.emplace(settings.mode, job.resampledInfo, job.resampler.get(), *last);
  job.first = &*job.mode;
  if (resamplesIntoFile) {
    if (workers > 0) {
      job.parallel.emplace(job.resampledInfo, *job.resampler, *last);
      if (job.parallel->Start(workers)) {
        job.first = &*job.parallel;
        return PutSincStageFirst(job);
      }
      job.parallel.reset();
    }
    job.routing.emplace(*job.mode);
    job.routing->Start();
    job.first = &*job.routing;
  }
  return PutSincStageFirst(job);
}

uint64_t DeliveredBytes(const Job& job) {
  if (job.flac.has_value()) return job.flac->DataBytes();
  return job.wav.has_value() ? job.wav->DataBytes() : job.playback.DataBytes();
}

// From the signature to the patched WAV sizes: done, stopped, or the first
// failure with the end it happened at.
Outcome ConvertStream(Job& job) {
  const JobSettings& settings = job.settings;
  // A FIFO waits for its reader here, where a stop ends the wait; a job
  // that then fails closes it, so that the reader is not left waiting.
  if (WritesFile(settings.sink) && !platform::FileAwaitReader(settings.destination, *settings.stopRequested)) {
    if (settings.stopRequested->load()) return Outcome::Stop();
    return Outcome::Of(FailedSide::Destination, kErrOpenFile);
  }
  // As the Load command does; its walk of the packets is the job's only one.
  const Outcome classified =
      ClassifySource(settings.source, job.info, &job.damage, settings.stopRequested, &job.packets);
  if (!classified.Done()) return classified;

  const std::string codecName(job.info.codecName, strnlen(job.info.codecName, sizeof job.info.codecName));
  if (!job.codecTurn.Take("codec " + codecName, *settings.stopRequested)) return Outcome::Stop();
  const CodecBinding bound = BindCodec(job.info, job.codec);
  job.missingCodec = bound.missingCodec;
  if (!bound) return bound.code;
  // Only the CD form resamples: its FFT plans and curve would weigh on the
  // start of every short file in the other forms.
  if (job.info.sampleRate == 0) return kErrUnsupportedLayout;
  job.resampledInfo = job.info;
  if (settings.mode == OutputMode::ResampleForCD) {
    if (settings.resampler == ResamplerKind::Sinc) job.resampledInfo = SincOutputInfo(job.info);
    job.resampler = std::make_unique<Resampler>(settings.equalizer);
    if (const ErrorCode code = job.resampler->SetUp(job.resampledInfo)) return code;
  }

  job.format = MakePcmFormat(settings.mode, job.info);
  if (const Outcome built = BuildChain(job); !built.Done()) return built;
  if (settings.observers->opened) settings.observers->opened(StreamDurationMilliseconds(job.info) / 1000.0);

  const DecodeTarget target{*job.first, settings.progress, settings.stopRequested};
  uint64_t decoded = 0;
  const Outcome read =
      job.info.signature == kSignatureRealAudio
          ? DecodeRealAudio(settings.source, job.info, job.codec, target, job.damage, decoded)
          : DecodeRealMedia(settings.source, job.info, job.codec, target, job.damage, decoded, &job.packets);
  // A failure that names no end came through the chain, or is the stream's.
  if (read.Failed() && read.side == FailedSide::None) return ChainFailure(job, read.code);
  if (!read.Done()) return read;
  // The readers end a chunk or a group quietly where a read or a seek fails;
  // a source that failed underneath them was not read to its end.
  if (platform::FileHasFailed(settings.source)) return Outcome::Of(FailedSide::Source, kErrReadFile);
  if (const ErrorCode code = job.first->Finish(StreamEnd::Whole)) return ChainFailure(job, code);
  job.dataBytes = DeliveredBytes(job);
  MeasureConverted(job.damage, job.dataBytes, job.format);
  return kNoError;
}

// ConvertStream, with a failed allocation anywhere in it taken as kErrOutOfMemory.
Outcome ConvertWithinMemory(Job& job) {
  try {
    return ConvertStream(job);
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
}

// Closes both files, putting a finished output in place of the destination,
// or lets the queued playback buffers play out and closes the device.
// A sink that fails while it is closed fails the job: kErrWriteFile for the
// file, kErrPlaySound for the device.
Outcome CloseSinks(Job& job) {
  CloseFile(job.sourceFile);
  if (const Outcome committed = CommitOutput(job); !committed.Done()) return committed;
  // nothing to do when no device is open
  if (const ErrorCode code = job.playback.Close()) return Outcome::Of(FailedSide::Device, code);
  return kNoError;
}

// Closes everything a failed job opened; its unfinished output is removed,
// so the destination holds what it held before.
void DiscardSinks(Job& job) {
  CloseFile(job.sourceFile);
  CloseFile(job.outputFile);
  job.playback.Close();  // the job has failed already; its own code stands
}

// The one error path: everything closed and released, the bar back at 0.
void EndFailedJob(Job& job) {
  if (job.first != nullptr) job.first->Abandon();  // the chain's threads write to the output: before the files close
  DiscardSinks(job);
  if (job.resampler != nullptr) job.resampler->Release();
  ReleaseCodec(job.codec);
  SetProgressPosition(job.settings.progress, 0);
}

// Where a stop's end enters the chain: its first stage, or the file's own
// sink when the stop came before the rest of the chain was built.
PcmSink& FirstOfChain(Job& job) {
  if (job.first != nullptr) return *job.first;
  if (job.writing.has_value()) return *job.writing;
  if (job.wav.has_value()) return *job.wav;
  return *job.flac;
}

// The OS's reason for a failure of that side, as the object that failed
// keeps it; taken before the files are closed.
int ReasonOf(const Job& job, FailedSide side) {
  switch (side) {
    case FailedSide::Source: return platform::FileLastErrno(job.settings.source);
    case FailedSide::Destination:
      return job.outputClosed ? job.outputReason : platform::FileLastErrno(job.settings.destination);
    case FailedSide::Device: return job.playback.LastErrno();
    default: return 0;
  }
}

// Keeps how the job failed, with the OS's reason, taken before the files close.
void NoteFailure(Job& job, const Outcome& failure) {
  job.failure = failure;
  job.systemError = ReasonOf(job, failure.side);
}

// A stop ends the job like a failure, except that a new file keeps what
// was converted: the blocks already queued, what the resampler holds and its
// crossfade tail go into it before its end is written. A file that was there
// before the job is worth more than part of its replacement: it is left as
// it was. A job told to discard its stopped output (a batch's) keeps no new
// regular file either; a stream (a FIFO, a device) still gets its end. A
// failure to finish the kept file leaves the destination as it was and is
// noted as the job's failure; false then.
bool EndStoppedJob(Job& job) {
  Outcome kept;
  platform::File* destination = job.settings.destination;
  const bool newFileBegun = job.FileBegun() && !platform::FileReplacesExisting(destination);
  const bool discard = job.settings.stoppedOutput == StoppedOutput::Discard && platform::FileIsRegular(destination);
  job.outputDiscarded = newFileBegun && discard;
  if (newFileBegun && !discard) {
    if (const ErrorCode code = FirstOfChain(job).Finish(StreamEnd::Stopped)) {
      kept = ChainFailure(job, code);
    } else {
      if (job.FileSeekable()) {
        job.dataBytes = DeliveredBytes(job);
        MeasureConverted(job.damage, job.dataBytes, job.format);
      }
      kept = CommitOutput(job);
      job.outputKept = kept.Done();
    }
    if (!kept.Done()) NoteFailure(job, kept);
  }
  EndFailedJob(job);
  return kept.Done();
}

// The result of a job that ran: the end that failed and the OS's reason go
// with a failure only; what was kept with a success or a stop; the damage
// found in the source with every outcome; the codec without a module with
// its kErrNoCodec.
JobResult ResultOf(JobOutcome outcome, const Job& job, const Outcome& failure = {}, int systemError = 0) {
  const bool failed = outcome == JobOutcome::Failed;
  const bool kept = outcome == JobOutcome::Succeeded || job.outputKept;
  return JobResult{.outcome = outcome,
                   .code = failed ? failure.code : kNoError,
                   .side = failed ? failure.side : FailedSide::None,
                   .systemError = failed ? systemError : 0,
                   .dataBytes = kept ? job.dataBytes : 0,
                   .bytesPerSecond = kept ? job.format.nAvgBytesPerSec : 0,
                   .damage = job.damage,
                   .outputKept = kept && WritesFile(job.settings.sink),
                   .outputDiscarded = job.outputDiscarded,
                   .missingCodec = job.missingCodec};
}

// A start refused, with the reason the refused open or create gave.
JobResult RefusalOf(ErrorCode code, FailedSide side = FailedSide::None, int reason = 0) {
  JobResult refusal;
  refusal.outcome = JobOutcome::Failed;
  refusal.code = code;
  refusal.side = side;
  refusal.systemError = reason;
  return refusal;
}

// Converts with the files opened at the start, which it closes.
JobResult RunJob(Job& job) {
  Outcome ended = ConvertWithinMemory(job);
  // A converted stream still fails where a sink fails to close.
  if (ended.Done()) ended = CloseSinks(job);
  if (ended.stopped) {
    const bool kept = EndStoppedJob(job);
    return ResultOf(kept ? JobOutcome::Stopped : JobOutcome::Failed, job, job.failure, job.systemError);
  }
  if (ended.Failed()) {
    // The chain's threads ended, the files still open: the reason is kept by the object that failed.
    if (job.first != nullptr) job.first->Abandon();
    NoteFailure(job, ended);
    EndFailedJob(job);
    return ResultOf(JobOutcome::Failed, job, job.failure, job.systemError);
  }
  ReleaseCodec(job.codec);
  return ResultOf(JobOutcome::Succeeded, job);
}

}  // namespace

bool AsksForCompletionNotice(OutputSink sink, const JobResult& result) {
  return sink == OutputSink::FileWithNotice && result.outcome == JobOutcome::Succeeded;
}

struct ConversionJob::Worker {
  JobRequest request;
  JobObservers observers;
  const std::atomic<bool>* stopRequested = nullptr;
  EqualizerSettings equalizer;
  std::atomic<bool> equalizerChanged{false};
  int lastPosition = -1;  // the job thread's own: only a change is reported
  ProgressControl progress{this, ReportPosition};
  platform::File* sourceFile = nullptr;  // from the start until the worker takes them
  platform::File* outputFile = nullptr;
  platform::Thread* thread = nullptr;
  bool started = false;
  std::mutex waitLock;  // one Wait joins the thread
  JobResult result;     // written by the worker before its thread ends, or by a refused start

  static void ReportPosition(void* context, int position) {
    auto* worker = static_cast<Worker*>(context);
    if (position == worker->lastPosition) return;
    worker->lastPosition = position;
    if (worker->observers.progress) worker->observers.progress(position);
  }

  static void Run(void* context) {
    auto* worker = static_cast<Worker*>(context);
    worker->result = worker->Convert();
    if (worker->observers.ended) worker->observers.ended(worker->result);
  }

  JobResult Convert() {
    Job job;
    job.sourceFile = std::exchange(sourceFile, nullptr);
    job.outputFile = std::exchange(outputFile, nullptr);
    job.settings = JobSettings{.observers = &observers,
                               .source = job.sourceFile,
                               .destination = job.outputFile,
                               .sink = request.sink,
                               .mode = request.mode,
                               .format = request.format,
                               .compressionLevel = request.compressionLevel,
                               .device = request.playbackDevice,
                               .progress = &progress,
                               .stopRequested = stopRequested,
                               .stoppedOutput = request.stopped,
                               .equalizer = LiveEqualizer{&equalizer, &equalizerChanged},
                               .resampler = request.resampler,
                               .processors = request.processors > 0 ? request.processors : platform::ProcessorCount(),
                               .equalizes = request.equalizer.enabled != 0};
    return RunJob(job);
  }

  // The files a start opens; the refusal when one does not open.
  std::optional<JobResult> OpenFiles() {
    const bool writesFile = WritesFile(request.sink);
    const char* destinationPath = request.destination.c_str();
    // A finished output replaces the destination: it must never be the source itself.
    if (writesFile && platform::SameFile(request.source.c_str(), destinationPath)) {
      return RefusalOf(kErrOpenFile, FailedSide::Destination);  // no OS failure: refused by rule
    }
    int reason = 0;
    sourceFile = platform::FileOpenRead(request.source.c_str(), &reason);
    if (sourceFile == nullptr) return RefusalOf(kErrOpenFile, FailedSide::Source, reason);
    if (!writesFile) return std::nullopt;
    const platform::ReplaceRule rule = request.existing == ExistingOutput::Replace
                                           ? platform::ReplaceRule::Replace
                                           : platform::ReplaceRule::KeepExisting;
    const platform::LitterRule litter =
        request.removesLitter ? platform::LitterRule::Remove : platform::LitterRule::Leave;
    if (request.destinationRoot.empty()) {
      outputFile = platform::FileCreateReplacing(destinationPath, rule, &reason, litter);
    } else {
      std::string below;
      if (!PathBelowFolder(request.destinationRoot.c_str(), destinationPath, below)) {
        return RefusalOf(kErrOpenFile, FailedSide::Destination, EXDEV);  // not below it: a caller's mistake
      }
      outputFile =
          platform::FileCreateReplacingBelow(request.destinationRoot.c_str(), below.c_str(), rule, &reason, litter);
      if (outputFile == nullptr && reason == ELOOP) {
        return RefusalOf(kErrLinkBelowDestination, FailedSide::Destination, reason);
      }
    }
    if (outputFile == nullptr) return RefusalOf(kErrOpenFile, FailedSide::Destination, reason);
    return std::nullopt;
  }

  void CloseFiles() {
    CloseFile(sourceFile);
    CloseFile(outputFile);
  }
};

ConversionJob::ConversionJob(JobRequest request, JobObservers observers) : worker_(std::make_unique<Worker>()) {
  worker_->request = std::move(request);
  worker_->observers = std::move(observers);
  worker_->stopRequested = &stopRequested_;
  StoreEqualizerValues(worker_->request.equalizer, worker_->equalizer);
}

ConversionJob::~ConversionJob() {
  RequestStop();
  Wait();
}

bool ConversionJob::Start() {
  Worker& worker = *worker_;
  if (worker.started) return false;
  worker.started = true;
  worker.result.outcome = JobOutcome::Running;
  if (std::optional<JobResult> refused = worker.OpenFiles()) {
    worker.CloseFiles();
    worker.result = std::move(*refused);
    return false;
  }
  worker.thread = platform::ThreadStartJoinable(Worker::Run, &worker);
  if (worker.thread == nullptr) {
    worker.CloseFiles();
    worker.result = RefusalOf(kErrStartThread);
    return false;
  }
  return true;
}

void ConversionJob::RequestStop() {
  stopRequested_.store(true);
  SharedTurns().WakeWaiters();
}

void ConversionJob::SetEqualizer(const EqualizerValues& values) {
  StoreEqualizerValues(values, worker_->equalizer);
  worker_->equalizerChanged.store(true);
}

JobResult ConversionJob::Wait() {
  Worker& worker = *worker_;
  const std::lock_guard<std::mutex> hold(worker.waitLock);
  if (worker.thread != nullptr) platform::ThreadJoin(std::exchange(worker.thread, nullptr));
  return worker.result;
}

}  // namespace tonvert
