#include "cli/job_runner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "cli/equalizer_option.h"
#include "cli/job_messages.h"
#include "cli/message_lines.h"
#include "cli/outcome_record.h"
#include "cli/output_name.h"
#include "cli/progress_bar.h"
#include "engine/conversion_job.h"
#include "engine/damage_text.h"
#include "engine/error_text.h"
#include "engine/file_description.h"
#include "engine/identify.h"
#include "engine/stop_text.h"
#include "platform/terminal.h"
#include "platform/wakeup.h"

namespace tonvert::cli {
namespace {

struct ModeName {
  const char* name;
  OutputMode mode;
};

constexpr ModeName kModeNames[] = {
    {"original", OutputMode::UseOriginal},
    {"stereo", OutputMode::MakeStereo},
    {"cd", OutputMode::ResampleForCD},
};

// A child's lines for its outcome record, gathered as the job goes.
OutcomeRecord g_record;

// What the job and Ctrl-C tell the waiting command; each piece of news
// gives the wake-up call the wait sleeps on.
struct JobNews {
  platform::Wakeup* wakeup = nullptr;
  std::atomic<int> position{0};
  std::atomic<bool> opened{false};      // the job has its output (the device) open
  std::atomic<double> audioSeconds{0};  // the source's length, known once opened
  std::atomic<bool> ended{false};
  std::atomic<bool> interrupted{false};

  void Tell() { platform::WakeupGive(wakeup); }
};

// The news of the job the command runs, there for the process's life: the
// signal handler may reach it at any time.
JobNews g_news;

void OnInterrupt() {
  g_news.interrupted.store(true);
  if (g_news.wakeup != nullptr) g_news.Tell();
}

JobObservers ObserversOf(JobNews& news) {
  JobObservers observers;
  observers.opened = [&news](double audioSeconds) {
    news.audioSeconds.store(audioSeconds);
    news.opened.store(true);
    news.Tell();
  };
  observers.progress = [&news](int position) {
    news.position.store(position);
    news.Tell();
  };
  observers.ended = [&news](const JobResult&) {
    news.ended.store(true);
    news.Tell();
  };
  return observers;
}

// The line a command prints once the job has its output open; empty for none.
std::string g_startedLine;

void PrintStartedLine() {
  if (g_startedLine.empty()) return;
  std::fputs(g_startedLine.c_str(), stdout);
  std::fflush(stdout);
  g_startedLine.clear();
}

OutputMode ModeOf(const std::string& name) {
  for (const ModeName& entry : kModeNames) {
    if (name == entry.name) return entry.mode;
  }
  return OutputMode::UseOriginal;  // the option's check let only the names above through
}

// The mode the job runs in: the one asked for when the file's option list
// offers it, otherwise the source's own format, as the dialog would write.
OutputMode ModeForSource(const JobOptions& options, const JobEnds& ends) {
  const OutputMode wanted = ModeOf(options.mode);
  StreamInfo info;
  // A file that cannot be read is left to the job, which says why.
  if (wanted == OutputMode::UseOriginal || !IdentifySourceFormat(ends.source.c_str(), info)) return wanted;
  const OptionList list = BuildOptionList(info);
  if (OffersMode(list, wanted)) return wanted;
  if (!options.quiet || options.outcomeRecord) {
    const std::string& original = list.entries.front();
    const std::string format = original.substr(original.find(": ") + 2);
    TellUser(options, ends,
             ShownSource(ends) + ": --mode " + options.mode + ": the file is " +
                 (wanted == OutputMode::MakeStereo ? "stereo" : format) +
                 " already; its own format is kept (Use original)" +
                 (options.equalizer.empty() ? "" : ", without the equalizer"));
  }
  return OutputMode::UseOriginal;
}

// A drawn bar's clock moves on between the job's news.
constexpr int kClockTickMilliseconds = 250;

// Sleeps until the job has news, until it has ended, passing Ctrl-C on as a stop request.
void WaitForJob(ConversionJob& job, JobNews& news, ProgressBar* bar) {
  bool stopSent = false;
  while (!news.ended.load()) {
    if (bar != nullptr) {
      platform::WakeupWaitFor(news.wakeup, kClockTickMilliseconds);
    } else {
      platform::WakeupWait(news.wakeup);
    }
    if (!stopSent && news.interrupted.load()) {
      job.RequestStop();
      stopSent = true;
    }
    if (news.opened.load()) {
      PrintStartedLine();
      // The job's walk of the source gives the bar its speed.
      if (bar != nullptr) bar->audioSeconds = news.audioSeconds.load();
    }
    if (bar != nullptr) UpdateProgressBar(*bar, news.position.load());
  }
  if (bar != nullptr) FinishProgressBar(*bar, news.position.load());
}

void WriteRecord(OutcomeRecord record, std::chrono::steady_clock::time_point start) {
  record.message = g_record.message;
  record.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s\n", FormatOutcomeRecord(record).c_str());
  std::fflush(stderr);
}

// The ends as messages show them: names from the user or a file may hold
// control characters.
JobEnds PrintableEnds(const JobEnds& ends) {
  return JobEnds{ShownSource(ends), Printable(ends.destination), Printable(ends.device), ""};
}

// A failed job whose output was there first: the create refused it, or the
// final rename found it put in place by another writer.
bool OutputExistedFirst(const JobResult& result) {
  return result.outcome == JobOutcome::Failed && result.side == FailedSide::Destination && result.systemError == EEXIST;
}

void SkipWithRecord(const JobOptions& options, const JobEnds& ends, std::chrono::steady_clock::time_point start) {
  if (!options.outcomeRecord) {
    if (!options.quiet) PrintLine(stderr, "tonvert-cli: " + ends.destination + " exists already; skipped");
    return;
  }
  AddMessage(g_record, "it exists already");  // as the batch says of a file it skips itself
  OutcomeRecord record;
  record.source = ends.source;
  record.output = ends.destination;
  record.status = OutcomeStatus::Skipped;
  WriteRecord(record, start);
}

// The job has ended: what the user is told of its outcome, and for a child its record.
int ReportEnd(const JobOptions& options, const JobEnds& ends, OutputSink sink, const JobResult& result,
              std::chrono::steady_clock::time_point start) {
  if (options.skipExisting && OutputExistedFirst(result)) {
    SkipWithRecord(options, ends, start);
    return 0;
  }
  const JobEnds shown = PrintableEnds(ends);
  int status = 1;
  if (result.outcome == JobOutcome::Stopped) {
    TellUser(options, ends, WritesFile(sink) ? StoppedFileText(shown.destination, result) : "stopped");
  } else if (result.outcome != JobOutcome::Succeeded) {
    TellUser(options, ends, FailureMessage(result, shown));
  } else {
    // A damaged source still succeeds: the output holds all that could be saved.
    TellUser(options, ends, DamageWarning(shown.source, result.damage), false);
    status = 0;
  }
  if (options.outcomeRecord) WriteRecord(RecordOfJob(result, ends.source, ends.destination), start);
  return status;
}

// CLI11 turns a check's text into "--option: text".
CLI::Validator Check(std::function<std::string(const std::string&)> check) {
  return CLI::Validator([check](std::string& value) { return check(value); }, "");
}

// A value that must be one of two names: "unknown WHAT 'VALUE' (FIRST or SECOND)" otherwise.
CLI::Validator OneOf(const char* what, const char* first, const char* second) {
  return Check([=](const std::string& value) -> std::string {
    if (value == first || value == second) return "";
    return std::string("unknown ") + what + " '" + value + "' (" + first + " or " + second + ")";
  });
}

}  // namespace

std::string ShownSource(const JobEnds& ends) {
  return Printable(ends.sourceName.empty() ? ends.source : ends.sourceName);
}

void TellUser(const JobOptions& options, const JobEnds& ends, const std::string& line, bool programPrefix) {
  if (line.empty()) return;
  if (!options.outcomeRecord) {
    std::fprintf(stderr, programPrefix ? "tonvert-cli: %s\n" : "%s\n", line.c_str());
    return;
  }
  // The batch names the source in its own line.
  const std::string prefix = Printable(ends.source) + ": ";
  AddMessage(g_record, line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line);
}

int RefuseJob(const JobOptions& options, const JobEnds& ends, const std::string& line, ErrorCode code) {
  const auto start = std::chrono::steady_clock::now();
  TellUser(options, ends, line);
  if (options.outcomeRecord) {
    OutcomeRecord record;
    record.source = ends.source;
    record.output = ends.destination;
    if (code != kNoError) record.code = code;
    WriteRecord(record, start);
  }
  return 1;
}

int SkipJob(const JobOptions& options, const JobEnds& ends) {
  SkipWithRecord(options, ends, std::chrono::steady_clock::now());
  return 0;
}

void AddJobOptions(CLI::App& command, JobOptions& options) {
  command
      .add_option("-m,--mode", options.mode,
                  "The output form: original (the file's own sample rate, sample size and channels; the default), "
                  "stereo (two channels: a mono source is doubled) or cd (44100 Hz, 16 bits, stereo, resampled "
                  "through the equalizer). A form that the file does not offer, as 'tonvert-cli info' lists them "
                  "(cd for a source that is 44100 Hz stereo 16-bit already, stereo for a stereo source), keeps the "
                  "source's own format, as the dialog does, and a line says so.")
      ->type_name("MODE")
      ->check(Check([](const std::string& value) -> std::string {
        for (const ModeName& entry : kModeNames) {
          if (value == entry.name) return "";
        }
        return "unknown mode '" + value + "' (original, stereo or cd)";
      }));
  command.add_option("--eq", options.equalizer, EqualizerHelp())
      ->type_name("BANDS")
      ->check(Check([](const std::string& value) {
        EqualizerValues values;
        std::string error;
        return ReadEqualizerText(value, values, error) ? std::string() : error;
      }));
  command
      .add_option("--resampler", options.resampler,
                  "How --mode cd reaches 44100 Hz: linear (straight-line interpolation, as the dialog does; the "
                  "default) or sinc (a band-limited filter: no mirrored images above the source's band, its "
                  "band flat to 0.1 dB, the same length; then the same equalizer).")
      ->type_name("KIND")
      ->check(OneOf("resampler", "linear", "sinc"));
  command.add_flag("-q,--quiet", options.quiet,
                   "No progress bar and no line on success; failures and warnings still go to standard error.");
}

void AddFormatOptions(CLI::App& command, JobOptions& options) {
  command
      .add_option("--format", options.format,
                  "The file format: wav (the default; a WAV file holds at most 4 GB, about 6 h 45 min of CD audio) "
                  "or flac (lossless, two to three times smaller, no such limit, the texts as tags). Without it, an "
                  "-o name ending in .flac writes FLAC.")
      ->type_name("FORMAT")
      ->check(OneOf("format", "wav", "flac"));
  command
      .add_option("--compression-level", options.compressionLevel,
                  "FLAC's effort, 0 (fastest) to 8 (smallest file; default 5). The samples are the same at "
                  "every level.")
      ->type_name("N")
      ->check(Check([](const std::string& value) -> std::string {
        return value.size() == 1 && value[0] >= '0' && value[0] <= '8' ? "" : "must be a whole number from 0 to 8";
      }));
}

OutputFormat FormatFor(const JobOptions& options, const std::string& destination) {
  if (options.format == "flac") return OutputFormat::Flac;
  if (options.format == "wav") return OutputFormat::Wav;
  return LowerExtension(destination) == ".flac" ? OutputFormat::Flac : OutputFormat::Wav;
}

const char* FormatName(OutputFormat format) { return format == OutputFormat::Flac ? "FLAC" : "WAV"; }

const char* FormatExtension(OutputFormat format) { return format == OutputFormat::Flac ? ".flac" : ".wav"; }

int CheckCompressionLevel(const Command& command, const JobOptions& options, OutputFormat format) {
  if (options.compressionLevel < 0 || format == OutputFormat::Flac) return -1;
  return UsageError(command, "--compression-level shapes only FLAC files: give --format flac too");
}

int ApplyJobOptions(const Command& command, const JobOptions& options) {
  if (ModeOf(options.mode) == OutputMode::ResampleForCD) return -1;
  if (!options.equalizer.empty()) {
    return UsageError(command, "--eq shapes only --mode cd: the other modes keep the source's samples as they are");
  }
  if (!options.resampler.empty()) {
    return UsageError(command, "--resampler shapes only --mode cd: the other modes keep the source's rate");
  }
  return -1;
}

int RunJob(const JobOptions& options, const JobEnds& ends, OutputSink sink, const std::string& startedLine,
           ExistingOutput existing, JobResult* ended) {
  const auto start = std::chrono::steady_clock::now();
  JobRequest request;
  request.source = ends.source;
  request.destination = ends.destination;
  request.sink = sink;
  request.mode = ModeForSource(options, ends);
  request.format = FormatFor(options, ends.destination);
  if (options.compressionLevel >= 0) request.compressionLevel = options.compressionLevel;
  request.existing = existing;
  request.destinationRoot = options.destinationRoot;
  request.stopped = options.stoppedOutput;
  request.processors = options.processors;
  request.removesLitter = !options.leavesLitter;
  if (!WritesFile(sink)) request.playbackDevice = ends.device;
  if (options.resampler == "sinc") request.resampler = ResamplerKind::Sinc;
  if (!options.equalizer.empty()) {
    std::string error;
    ReadEqualizerText(options.equalizer, request.equalizer, error);  // checked by the parser already
  }
  JobNews& news = g_news;
  if (news.wakeup == nullptr) news.wakeup = platform::WakeupCreate();
  if (news.wakeup == nullptr) return RefuseJob(options, ends, ErrorText(kErrStartThread), kErrStartThread);
  news.position = 0;
  news.opened = false;
  news.audioSeconds = 0;
  news.ended = false;
  news.interrupted = false;
  g_startedLine = startedLine;
  platform::OnFirstInterrupt(OnInterrupt);

  ConversionJob job(std::move(request), ObserversOf(news));
  JobResult result;
  if (job.Start()) {
    const bool drawBar = !options.quiet && platform::StandardErrorIsTerminal();
    ProgressBar bar = StartProgressBar(ends.sourceName.empty() ? ends.source : ends.sourceName);
    WaitForJob(job, news, drawBar ? &bar : nullptr);
    result = job.Wait();
    // A job without a group to read opened its output all the same.
    if (result.outcome == JobOutcome::Succeeded || news.opened.load()) PrintStartedLine();
  } else {
    result = job.Wait();
  }
  g_startedLine.clear();
  if (ended != nullptr) *ended = result;
  return ReportEnd(options, ends, sink, result, start);
}

}  // namespace tonvert::cli
