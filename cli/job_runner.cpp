#include "cli/job_runner.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "audio/equalizer_entry.h"
#include "engine/conversion_job.h"
#include "core/conversion_state.h"
#include "engine/error_text.h"
#include "platform/terminal.h"
#include "platform/thread.h"

namespace tonvert::cli {
namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kBarWidth = 40;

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

void DrawBar(int position) {
  position = position < 0 ? 0 : position > 100 ? 100 : position;
  const int filled = position * kBarWidth / 100;
  std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", filled, "########################################", kBarWidth - filled,
               "........................................", position);
  std::fflush(stderr);
}

bool ParseMode(const char* text, OutputMode& mode) {
  for (const ModeName& entry : kModeNames) {
    if (std::strcmp(text, entry.name) == 0) {
      mode = entry.mode;
      return true;
    }
  }
  return false;
}

void StoreEqualizer(const std::string& text) {
  EqualizerValues values;
  ParseEqualizerEntry(text, values);
  StoreEqualizerValues(values, State().equalizer);
  State().curveDirty = true;
}

// Polls the job until busy falls, passing Ctrl-C on as a stop request.
void WaitForJob(bool drawBar) {
  int drawn = -1;
  bool stopSent = false;
  while (State().busy.load(std::memory_order_acquire)) {
    if (!stopSent && g_interrupted.load(std::memory_order_relaxed)) {
      State().stopRequested = true;
      stopSent = true;
    }
    const int position = g_position.load(std::memory_order_relaxed);
    if (drawBar && position != drawn) {
      DrawBar(position);
      drawn = position;
    }
    platform::SleepMilliseconds(kPollMilliseconds);
  }
  if (drawBar) {
    DrawBar(g_position.load(std::memory_order_relaxed));  // where the job left the bar
    std::fputc('\n', stderr);
  }
}

int ReportFailure(const std::string& source) {
  std::fprintf(stderr, "tonvert-cli: %s: %s\n", source.c_str(), ErrorMessage(State().jobResult.code).c_str());
  return 1;
}

}  // namespace

bool HoldsTwelveNumbers(const std::string& text) {
  std::istringstream words(text);
  std::string word;
  int count = 0;
  while (words >> word) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    ++count;
  }
  return count == kEntryValueCount;
}

int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "tonvert-cli %s: %s (see 'tonvert-cli %s --help')\n", command, message.c_str(), command);
  return 2;
}

OptionResult TakeSharedOption(int argc, char** argv, int& index, JobOptions& options, const char* command) {
  const char* option = argv[index];
  const bool isMode = std::strcmp(option, "--mode") == 0;
  const bool isEqualizer = std::strcmp(option, "--eq") == 0;
  if (!isMode && !isEqualizer) return OptionResult::NotShared;
  if (index + 1 >= argc) {
    UsageError(command, std::string(option) + " needs a value");
    return OptionResult::UsageError;
  }
  const char* value = argv[++index];
  if (isMode && !ParseMode(value, options.mode)) {
    UsageError(command, std::string("unknown mode '") + value + "' (original, stereo or cd)");
    return OptionResult::UsageError;
  }
  if (isEqualizer) {
    if (!HoldsTwelveNumbers(value)) {
      UsageError(command, "--eq needs twelve whole numbers");
      return OptionResult::UsageError;
    }
    StoreEqualizer(value);
  }
  return OptionResult::Taken;
}

const char kSharedOptionsHelp[] =
    "    --mode original\n"
    "        The file's own format: its sample rate, sample size and channels (default).\n"
    "    --mode stereo\n"
    "        Two channels: a mono source is doubled, a stereo source stays as it is.\n"
    "    --mode cd\n"
    "        44100 Hz, 16 bits, stereo, resampled through the equalizer.\n"
    "    --eq \"TWELVE NUMBERS\"\n"
    "        The equalizer, as twelve whole numbers separated by spaces: the preamp,\n"
    "        the bands 8 kHz, 60 Hz, 500 Hz, 4 kHz, 2 kHz, 250 Hz, 1 kHz, 175 Hz,\n"
    "        16 kHz, 100 Hz (positions 0 to 100, 50 neutral), and 1 to turn it on or\n"
    "        0 to leave it off. It shapes only --mode cd. Default: all 50, off.\n";

int ReadJobCommandLine(int argc, char** argv, const char* command, const char* help,
                       std::initializer_list<ValueOption> valueOptions, JobOptions& options, std::string& source) {
  bool sourceGiven = false;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* argument = argv[i];
    if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
      if (sourceGiven) return UsageError(command, "only one FILE can be given");
      source = argument;
      sourceGiven = true;
      continue;
    }
    if (std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      std::fputs(help, stdout);
      return 0;
    }
    const ValueOption* own = nullptr;
    for (const ValueOption& option : valueOptions) {
      if (std::strcmp(argument, option.name) == 0) own = &option;
    }
    if (own != nullptr) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError(command, std::string(argument) + " needs a value");
      *own->value = argv[++i];
      continue;
    }
    const OptionResult shared = TakeSharedOption(argc, argv, i, options, command);
    if (shared == OptionResult::UsageError) return 2;
    if (shared == OptionResult::NotShared) return UsageError(command, std::string("unknown option '") + argument + "'");
  }
  if (!sourceGiven) return UsageError(command, "no FILE given");
  return -1;
}

int RunJob(const JobOptions& options, const std::string& source, const std::string& destination, OutputSink sink) {
  ConversionState& state = State();
  const bool drawBar = platform::StandardErrorIsTerminal();
  g_position = 0;
  g_interrupted = false;
  platform::OnFirstInterrupt(OnInterrupt);

  state.ownerWindow = &g_owner;
  SetOutputMode(options.mode);
  if (!StartConversion(source.c_str(), destination.c_str(), &g_progress, sink)) return ReportFailure(source);
  WaitForJob(drawBar);

  if (state.jobResult.outcome == JobOutcome::Stopped) {
    if (WritesFile(sink)) {
      std::fprintf(stderr, "tonvert-cli: stopped; %s keeps what was written so far\n", destination.c_str());
    } else {
      std::fputs("tonvert-cli: stopped\n", stderr);
    }
    return 1;
  }
  return state.jobResult.outcome == JobOutcome::Succeeded ? 0 : ReportFailure(source);
}

}  // namespace tonvert::cli
