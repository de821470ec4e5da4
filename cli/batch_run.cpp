#include "cli/batch_run.h"

#include <atomic>
#include <cstdio>

#include "engine/batch_plan.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace tonvert::cli {
namespace {

constexpr int kBarWidth = 30;
// The longest wait between two looks at Ctrl-C and the children.
constexpr int kWaitMilliseconds = 200;

enum class Outcome { Pending, Written, Damaged, Failed, Stopped, NotStarted };

struct FileResult {
  Outcome outcome = Outcome::Pending;
  std::string message;  // what convert said, or why it did not run
};

struct Running {
  size_t index;
  platform::Process* process;
  std::string errorText;
};

std::atomic<bool> g_interrupted{false};
void OnInterrupt() { g_interrupted.store(true, std::memory_order_relaxed); }

// convert's lines on standard error, without its "tonvert-cli: " and
// "SOURCE: " prefixes, joined by "; ".
std::string Message(const std::string& errorText, const std::string& source) {
  std::string joined;
  size_t start = 0;
  while (start < errorText.size()) {
    size_t end = errorText.find('\n', start);
    if (end == std::string::npos) end = errorText.size();
    std::string line = errorText.substr(start, end - start);
    start = end + 1;
    for (const std::string& prefix : {std::string("tonvert-cli: "), source + ": "}) {
      if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
    }
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  return joined;
}

FileResult ResultOf(int exitStatus, const std::string& errorText, const std::string& source, bool stopSent) {
  const std::string message = Message(errorText, source);
  if (exitStatus == 0) {
    // convert's warnings: a damaged source ("damaged: ..." with what was
    // lost), or a note such as a mode that the file does not offer.
    const bool damaged = message.rfind("damaged", 0) == 0 || message.find("; damaged") != std::string::npos;
    return {damaged ? Outcome::Damaged : Outcome::Written, message};
  }
  if (stopSent) return {Outcome::Stopped, message};
  return {Outcome::Failed, message.empty() ? "convert ended with status " + std::to_string(exitStatus) : message};
}

std::string LineFor(const BatchItem& item, const FileResult& result) {
  const std::string arrow = item.source + " -> " + item.output;
  const std::string clash = item.renamed ? " (its name was taken by an earlier file)" : "";
  switch (result.outcome) {
    case Outcome::Written:
    case Outcome::Damaged: return arrow + ": written" + clash + (result.message.empty() ? "" : "; " + result.message);
    case Outcome::Stopped:
      // convert says "stopped; OUT keeps what was written so far".
      if (result.message.empty()) return item.source + ": stopped";
      return item.source + ": " + (result.message.compare(0, 7, "stopped") == 0 ? result.message : "stopped: " + result.message);
    case Outcome::NotStarted: return item.source + ": not converted (the batch was stopped)";
    case Outcome::Failed:
    case Outcome::Pending: break;
  }
  return item.source + ": failed: " + result.message;
}

class Batch {
 public:
  Batch(const BatchOptions& options, BatchPlan plan)
      : options_(options), plan_(std::move(plan)), results_(plan_.items.size()),
        drawProgress_(!options.job.quiet && platform::StandardErrorIsTerminal()) {}

  int Run() {
    const int jobs = options_.jobs > 0 ? options_.jobs : platform::ProcessorCount();
    g_interrupted = false;
    platform::OnFirstInterrupt(OnInterrupt);
    for (const std::string& folder : plan_.unreadableFolders) {
      std::printf("%s: failed: the folder cannot be read\n", folder.c_str());
    }
    for (const std::string& folder : plan_.emptyFolders) {
      std::printf("%s: no .ra or .rm file in this folder\n", folder.c_str());
    }
    for (;;) {
      const bool stopping = g_interrupted.load(std::memory_order_relaxed);
      if (stopping && !stopSent_) {
        for (Running& child : running_) platform::ProcessInterrupt(child.process);
        stopSent_ = true;
      }
      while (!g_interrupted.load(std::memory_order_relaxed) && next_ < plan_.items.size() &&
             static_cast<int>(running_.size()) < jobs) {
        StartNext();
      }
      PrintFinished();
      if (running_.empty() && (stopSent_ || next_ == plan_.items.size())) break;
      std::vector<platform::Process*> processes;
      for (const Running& child : running_) processes.push_back(child.process);
      platform::ProcessWaitForAny(processes, kWaitMilliseconds);
      CollectEnded();
    }
    for (size_t i = next_; i < results_.size(); ++i) results_[i] = {Outcome::NotStarted, {}};
    PrintFinished();
    ClearProgress();
    return PrintSummary();
  }

 private:
  void StartNext() {
    const size_t index = next_++;
    const BatchItem& item = plan_.items[index];
    // convert refuses an existing WAV file itself unless it gets --force.
    std::vector<std::string> argv = {platform::ExecutablePath(), "convert", "--quiet", "--mode", options_.job.mode};
    if (!options_.job.equalizer.empty()) argv.insert(argv.end(), {"--eq", options_.job.equalizer});
    if (options_.force) argv.push_back("--force");
    argv.insert(argv.end(), {"-o", item.output, "--", item.source});
    platform::Process* process = platform::ProcessStart(argv);
    if (process == nullptr) {
      results_[index] = {Outcome::Failed, "cannot start a conversion process"};
      return;
    }
    running_.push_back(Running{index, process, {}});
  }

  void CollectEnded() {
    for (size_t r = 0; r < running_.size();) {
      Running& child = running_[r];
      platform::ProcessReadError(child.process, child.errorText);
      int exitStatus = 0;
      if (!platform::ProcessEnded(child.process, exitStatus)) {
        ++r;
        continue;
      }
      platform::ProcessReadError(child.process, child.errorText);  // what it wrote last
      platform::ProcessRelease(child.process);
      results_[child.index] = ResultOf(exitStatus, child.errorText, plan_.items[child.index].source, stopSent_);
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(r));
    }
  }

  // The lines of the files that have ended, as far as every file before
  // them has ended too.
  void PrintFinished() {
    bool printed = false;
    while (printed_ < results_.size() && results_[printed_].outcome != Outcome::Pending) {
      if (!printed) ClearProgress();
      printed = true;
      // --quiet keeps only the lines that need reading.
      if (!options_.job.quiet || results_[printed_].outcome != Outcome::Written) {
        std::printf("%s\n", LineFor(plan_.items[printed_], results_[printed_]).c_str());
      }
      ++printed_;
    }
    std::fflush(stdout);
    DrawProgress();
  }

  void DrawProgress() {
    if (!drawProgress_) return;
    size_t ended = 0;
    for (const FileResult& result : results_) ended += result.outcome != Outcome::Pending ? 1 : 0;
    const size_t all = results_.size();
    const int filled = all == 0 ? kBarWidth : static_cast<int>(ended * kBarWidth / all);
    char line[128];
    std::snprintf(line, sizeof line, "[%.*s%.*s] %zu of %zu files, %zu running", filled,
                  "##############################", kBarWidth - filled, "..............................", ended, all,
                  running_.size());
    if (progressShown_ && shownProgress_ == line) return;
    std::fprintf(stderr, "\r%s", line);
    std::fflush(stderr);
    shownProgress_ = line;
    progressShown_ = true;
  }

  void ClearProgress() {
    if (!progressShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progressShown_ = false;
  }

  int PrintSummary() {
    size_t count[6] = {};
    for (const FileResult& result : results_) ++count[static_cast<int>(result.outcome)];
    const size_t failed = count[static_cast<int>(Outcome::Failed)] + plan_.unreadableFolders.size();
    std::printf("%zu %s: %zu written, %zu damaged, %zu failed", results_.size(), results_.size() == 1 ? "file" : "files",
                count[static_cast<int>(Outcome::Written)], count[static_cast<int>(Outcome::Damaged)], failed);
    if (stopSent_) {
      std::printf(", %zu stopped, %zu not converted", count[static_cast<int>(Outcome::Stopped)],
                  count[static_cast<int>(Outcome::NotStarted)]);
    }
    std::printf("\n");
    std::fflush(stdout);
    // A batch that found nothing to convert has not done what was asked.
    const bool complete = failed == 0 && !stopSent_ && !results_.empty();
    return complete ? 0 : 1;
  }

  const BatchOptions& options_;
  const BatchPlan plan_;
  std::vector<FileResult> results_;
  std::vector<Running> running_;
  size_t next_ = 0;
  size_t printed_ = 0;
  bool stopSent_ = false;
  const bool drawProgress_;
  bool progressShown_ = false;
  std::string shownProgress_;
};

}  // namespace

int RunBatch(const BatchOptions& options) {
  Batch batch(options, PlanBatch(options.inputs, options.destinationFolder, BatchNaming::ReplaceLastExtension,
                                 BatchOrder::ByName));
  return batch.Run();
}

}  // namespace tonvert::cli
