#include "cli/job_runner.h"

#include <atomic>
#include <cstdio>

#include "cli/equalizer_option.h"
#include "cli/job_messages.h"
#include "cli/progress_bar.h"
#include "core/conversion_state.h"
#include "engine/conversion_job.h"
#include "engine/damage_text.h"
#include "engine/file_description.h"
#include "engine/identify.h"
#include "engine/stop_text.h"
#include "platform/terminal.h"
#include "platform/thread.h"

namespace tonvert::cli {
namespace {

constexpr int kPollMilliseconds = 10;

struct ModeName {
  const char* name;
  OutputMode mode;
};

constexpr ModeName kModeNames[] = {
    {"original", OutputMode::UseOriginal},
    {"stereo", OutputMode::MakeStereo},
    {"cd", OutputMode::ResampleForCD},
};

std::atomic<int> g_position{0};
std::atomic<bool> g_interrupted{false};

void SetPosition(void*, int position) { g_position.store(position, std::memory_order_relaxed); }
void OnInterrupt() { g_interrupted.store(true, std::memory_order_relaxed); }

ProgressControl g_progress{nullptr, SetPosition};
OwnerWindow g_owner{nullptr, nullptr};  // the command line shows no completion notice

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
  if (wanted == OutputMode::UseOriginal || !IdentifySourceFile(ends.source.c_str(), info)) return wanted;
  const OptionList list = BuildOptionList(info);
  if (OffersMode(list, wanted)) return wanted;
  if (!options.quiet) {
    const std::string& original = list.entries.front();
    const std::string format = original.substr(original.find(": ") + 2);
    std::fprintf(stderr, "tonvert-cli: %s: --mode %s: the file is %s already; its own format is kept (Use original)%s\n",
                 ends.source.c_str(), options.mode.c_str(),
                 wanted == OutputMode::MakeStereo ? "stereo" : format.c_str(),
                 options.equalizer.empty() ? "" : ", without the equalizer");
  }
  return OutputMode::UseOriginal;
}

// Polls the job until busy falls, passing Ctrl-C on as a stop request.
void WaitForJob(ProgressBar* bar) {
  bool stopSent = false;
  while (State().busy.load(std::memory_order_acquire)) {
    if (!stopSent && g_interrupted.load(std::memory_order_relaxed)) {
      State().stopRequested = true;
      stopSent = true;
    }
    if (bar != nullptr) UpdateProgressBar(*bar, g_position.load(std::memory_order_relaxed));
    platform::SleepMilliseconds(kPollMilliseconds);
  }
  if (bar != nullptr) FinishProgressBar(*bar, g_position.load(std::memory_order_relaxed));
}

int ReportFailure(const JobEnds& ends) {
  std::fprintf(stderr, "tonvert-cli: %s\n", FailureMessage(State().jobResult, ends).c_str());
  return 1;
}

// CLI11 turns a check's text into "--option: text".
CLI::Validator Check(std::function<std::string(const std::string&)> check) {
  return CLI::Validator([check](std::string& value) { return check(value); }, "");
}

}  // namespace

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
  command.add_flag("-q,--quiet", options.quiet,
                   "No progress bar and no line on success; failures and warnings still go to standard error.");
}

int ApplyJobOptions(const Command& command, const JobOptions& options) {
  if (options.equalizer.empty()) return -1;
  if (ModeOf(options.mode) != OutputMode::ResampleForCD) {
    return UsageError(command, "--eq shapes only --mode cd: the other modes keep the source's samples as they are");
  }
  EqualizerValues values;
  std::string error;
  ReadEqualizerText(options.equalizer, values, error);  // checked by the parser already
  StoreEqualizerValues(values, State().equalizer);
  State().curveDirty = true;
  return -1;
}

int RunJob(const JobOptions& options, const JobEnds& ends, OutputSink sink, ExistingOutput existing) {
  ConversionState& state = State();
  g_position = 0;
  g_interrupted = false;
  platform::OnFirstInterrupt(OnInterrupt);

  state.ownerWindow = &g_owner;
  SetOutputMode(ModeForSource(options, ends));
  if (!WritesFile(sink)) state.playbackDevice = ends.device;
  if (!StartConversion(ends.source.c_str(), ends.destination.c_str(), &g_progress, sink, existing)) {
    return ReportFailure(ends);
  }
  ProgressBar bar = StartProgressBar(ends.source);
  const bool drawBar = !options.quiet && platform::StandardErrorIsTerminal();
  WaitForJob(drawBar ? &bar : nullptr);

  if (state.jobResult.outcome == JobOutcome::Stopped) {
    if (WritesFile(sink)) {
      std::fprintf(stderr, "tonvert-cli: %s\n", StopText(state.jobResult, ends.destination).c_str());
    } else {
      std::fputs("tonvert-cli: stopped\n", stderr);
    }
    return 1;
  }
  if (state.jobResult.outcome != JobOutcome::Succeeded) return ReportFailure(ends);
  // A damaged source still succeeds: the output holds all that could be saved.
  const std::string warning = DamageWarning(ends.source, state.jobResult.damage);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  return 0;
}

}  // namespace tonvert::cli
