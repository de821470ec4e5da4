#include "cli/batch_run.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/file_list.h"
#include "cli/folder_option.h"
#include "cli/job_messages.h"
#include "cli/message_lines.h"
#include "cli/outcome_record.h"
#include "core/error_code.h"
#include "engine/batch_plan.h"
#include "engine/codec_preload.h"
#include "engine/output_path.h"
#include "platform/below_root.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "platform/terminal.h"

namespace tonvert::cli {
namespace {

constexpr int kBarWidth = 30;
// The longest wait between two looks at Ctrl-C and the children.
constexpr int kWaitMilliseconds = 200;

// A file of the plan: not ended yet, ended with its child's record, or not
// started because the batch was stopped.
enum class Progress { Pending, Ended, NotStarted };

struct FileResult {
  Progress progress = Progress::Pending;
  OutcomeRecord record;
};

struct Running {
  size_t index;
  platform::Process* process;
  std::string errorText;
};

std::atomic<bool> g_interrupted{false};
void OnInterrupt() { g_interrupted.store(true, std::memory_order_relaxed); }

// What the child wrote besides its record (a crash, a sanitizer's report):
// its non-empty lines joined by "; ".
std::string OtherText(const std::string& errorText) {
  std::string joined;
  size_t start = 0;
  while (start < errorText.size()) {
    size_t end = errorText.find('\n', start);
    if (end == std::string::npos) end = errorText.size();
    const std::string line = errorText.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  return joined;
}

std::string LastLine(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const size_t start = text.rfind('\n', end);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  return text.substr(from, end + 1 - from);
}

// The child's outcome: the record that is its last line on standard error.
// A child that ended without one (killed, crashed) failed, or was stopped
// when the batch had sent it the stop.
OutcomeRecord ResultOf(int exitStatus, const std::string& errorText, const BatchItem& item, bool stopSent) {
  OutcomeRecord record;
  if (ParseOutcomeRecord(LastLine(errorText), record)) return record;
  record = OutcomeRecord{};
  record.source = item.source;
  record.output = item.output;
  record.status = stopSent ? OutcomeStatus::Stopped : OutcomeStatus::Failed;
  const std::string other = OtherText(errorText);
  if (!other.empty()) {
    record.message = other;
  } else if (!stopSent) {
    record.message = "convert ended with status " + std::to_string(exitStatus);
  }
  return record;
}

// A copy of the batch runs one file's convert, as the program would, with its
// argument vector (its own copy: the parser takes non-const words).
int RunConvertCopy(void* argument) {
  std::vector<std::string>& words = *static_cast<std::vector<std::string>*>(argument);
  // Seen in the process list as the convert it runs, as a started program would be.
  platform::ProcessShowArguments(words);
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return RunCommandLine(static_cast<int>(words.size()), pointers.data());
}

// One file's convert in a process of its own: a copy of the batch, which has
// the codec modules loaded already (starting a new program costs more than
// its conversion on a short file, most of it loading the modules), or, where
// the batch cannot be copied safely, the program started anew. Either way its
// state, and a crash, are its own.
platform::Process* StartConvert(std::vector<std::string> argv) {
  KeepCodecModulesLoaded();
  if (platform::Process* copy = platform::ProcessFork(RunConvertCopy, &argv)) return copy;
  return platform::ProcessStart(argv);
}

constexpr const char* kClimbsOut = "a listed path with '..' cannot be placed below the --dest folder";

// The folder part of a WAV path ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
}

std::string LineFor(const BatchItem& item, const FileResult& result) {
  const std::string source = Printable(item.source);
  if (result.progress == Progress::NotStarted) return source + ": not converted (the batch was stopped)";
  const OutcomeRecord& record = result.record;
  // Our texts of several lines become one; the rest is escaped when printed.
  std::string message = record.message.value_or("");
  for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at))
    message.replace(at, 1, "; ");
  const std::string arrow = source + " -> " + Printable(item.output);
  const std::string clash = item.renamed ? " (its name was taken by an earlier file)" : "";
  switch (record.status) {
    case OutcomeStatus::Written:
    case OutcomeStatus::Damaged:
    case OutcomeStatus::NoAudio: return arrow + ": written" + clash + (message.empty() ? "" : "; " + message);
    case OutcomeStatus::Stopped:
      // convert says "stopped; OUT keeps the 12.3 s converted so far".
      if (message.empty()) return source + ": stopped";
      return source + ": " + (message.compare(0, 7, "stopped") == 0 ? message : "stopped: " + message);
    case OutcomeStatus::Skipped: return arrow + ": skipped" + (message.empty() ? "" : " (" + message + ")");
    case OutcomeStatus::Failed: break;
  }
  return source + ": failed: " + message;
}

// What is at an item's output: below --dest no symbolic link is followed,
// and one in the way (a dangling one too, which is no missing file) is
// named; beside the sources links are followed.
platform::EntryBelow OutputEntry(const BatchOptions& options, const BatchItem& item) {
  platform::EntryBelow entry;
  std::string below;
  if (options.destinationFolder.empty() || !PathBelowFolder(options.destinationFolder, item.output, below)) {
    entry.kind = platform::KindOfPath(item.output.c_str());
  } else {
    // What it cannot tell, the folders' making or the job finds out.
    platform::LookBelow(options.destinationFolder.c_str(), below.c_str(), entry);
  }
  return entry;
}

// What a run would do with each file, and nothing done.
int PrintDryRun(const BatchOptions& options, const BatchPlan& plan) {
  for (const std::string& folder : plan.unreadableFolders) PrintLine(stdout, folder + ": the folder cannot be read");
  for (const std::string& entry : plan.refusedEntries) {
    PrintLine(stdout, entry + ": would fail: " + kClimbsOut);
  }
  size_t counts[4] = {};
  constexpr const char* kWhat[] = {"would be written", "would be replaced", "would be skipped", "would fail"};
  for (const BatchItem& item : plan.items) {
    const platform::EntryBelow entry = OutputEntry(options, item);
    const bool exists = entry.kind != platform::PathKind::None;
    const int what = !entry.link.empty() ? 3 : !exists ? 0 : options.force ? 1 : options.skipExisting ? 2 : 3;
    ++counts[what];
    const std::string why = !entry.link.empty() ? " (" + LinkBelowLine(entry.link) + ")"
                                                : " (it exists already; give --force or --skip-existing)";
    PrintLine(stdout, item.source + " -> " + item.output + ": " + kWhat[what] + (what == 3 ? why : "") +
                          (item.renamed ? ", renamed (its name was taken by an earlier file)" : ""));
  }
  std::printf("%zu %s: %zu to write, %zu to replace, %zu to skip, %zu to fail (nothing was converted)\n",
              plan.items.size(), plan.items.size() == 1 ? "file" : "files", counts[0], counts[1], counts[2],
              counts[3] + plan.refusedEntries.size() + plan.unreadableFolders.size());
  std::fflush(stdout);
  return 0;
}

class Batch {
 public:
  Batch(const BatchOptions& options, BatchPlan plan, platform::File* report, bool emptyPartOfAList)
      : options_(options),
        plan_(std::move(plan)),
        results_(plan_.items.size()),
        report_(report),
        emptyPartOfAList_(emptyPartOfAList),
        drawProgress_(!options.job.quiet && platform::StandardErrorIsTerminal()) {}

  int Run() {
    const int processors = platform::ProcessorCount();
    const int jobs = options_.jobs > 0 ? options_.jobs : processors;
    // Each child's share of the processors, for its own threads: those of
    // the children that run at once, at least one each.
    const size_t atOnce = std::min(static_cast<size_t>(jobs), std::max<size_t>(plan_.items.size(), 1));
    share_ = std::max(1, processors / static_cast<int>(atOnce));
    g_interrupted = false;
    platform::OnFirstInterrupt(OnInterrupt);
    for (const std::string& folder : plan_.unreadableFolders) {
      PrintLine(stdout, folder + ": failed: the folder cannot be read");
    }
    for (const std::string& folder : plan_.emptyFolders) {
      PrintLine(stdout, folder + ": no .ra or .rm file in this folder");
    }
    for (const std::string& entry : plan_.refusedEntries) {
      PrintLine(stdout, entry + ": failed: " + kClimbsOut);
      OutcomeRecord record;
      record.source = entry;
      record.message = kClimbsOut;
      Report(record);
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
    for (size_t i = next_; i < results_.size(); ++i) results_[i].progress = Progress::NotStarted;
    PrintFinished();
    ClearProgress();
    return PrintSummary();
  }

 private:
  // A line in one write on the report opened for appending: it lands whole
  // at the end of the file, whatever its length, never among the lines of
  // another batch sharing the report, and a run killed later keeps it.
  // (FileWrite loops only on a short write, which appending to a regular
  // file does not do in practice but on a full disk.)
  void Report(const OutcomeRecord& record) {
    if (report_ == nullptr) return;
    const std::string line = FormatOutcomeRecord(record) + "\n";
    platform::FileWrite(report_, line.data(), line.size());  // a failure stays on the file, told at the end
  }

  void EndWithoutChild(size_t index, OutcomeStatus status, const std::string& message,
                       std::optional<int> code = std::nullopt) {
    FileResult& result = results_[index];
    result.progress = Progress::Ended;
    result.record.source = plan_.items[index].source;
    result.record.output = plan_.items[index].output;
    result.record.status = status;
    result.record.code = code;
    result.record.message = message;
    Report(result.record);
  }

  // Looks at an item's output and makes its folders; false, the item ended,
  // where it is skipped or fails (a link in the way below --dest).
  bool PrepareOutput(size_t index) {
    const BatchItem& item = plan_.items[index];
    const platform::EntryBelow entry = OutputEntry(options_, item);
    if (!entry.link.empty()) {
      EndWithoutChild(index, OutcomeStatus::Failed, LinkBelowLine(Printable(entry.link)), kErrLinkBelowDestination);
      return false;
    }
    if (options_.skipExisting && entry.kind != platform::PathKind::None) {
      RemoveLitterOnce(item);
      EndWithoutChild(index, OutcomeStatus::Skipped, "it exists already");
      return false;
    }
    const std::string& root = options_.destinationFolder;
    std::string below;
    if (root.empty() || !PathBelowFolder(root, item.output, below)) return true;
    // A mirrored tree's folders appear below the destination as they are needed.
    int systemError = 0;
    std::string link;
    if (!platform::MakeFoldersBelow(root.c_str(), FolderOf(below).c_str(), &systemError, &link)) {
      const std::string folder = FolderOf(item.output);
      if (!link.empty()) {
        EndWithoutChild(index, OutcomeStatus::Failed, LinkBelowLine(Printable(link)), kErrLinkBelowDestination);
      } else {
        EndWithoutChild(index, OutcomeStatus::Failed,
                        "the folder " + Printable(folder.empty() ? root : folder) +
                            " cannot be made: " + platform::SystemErrorText(systemError));
      }
      return false;
    }
    return true;
  }

  void StartNext() {
    const size_t index = next_++;
    const BatchItem& item = plan_.items[index];
    if (!PrepareOutput(index)) return;
    RemoveLitterOnce(item);  // before the first child writes into the folder: the children leave it
    // convert refuses an existing WAV file itself unless it gets --force.
    // A stopped file is discarded: a part left under its name would be taken
    // for the whole by a rerun with --skip-existing.
    std::vector<std::string> argv = {platform::ExecutablePath(), "convert", "--quiet",        "--outcome-record",
                                     "--discard-stopped",        "--mode",  options_.job.mode};
    if (!options_.job.equalizer.empty()) argv.insert(argv.end(), {"--eq", options_.job.equalizer});
    if (!options_.job.resampler.empty()) argv.insert(argv.end(), {"--resampler", options_.job.resampler});
    if (!options_.job.format.empty()) argv.insert(argv.end(), {"--format", options_.job.format});
    if (options_.job.compressionLevel >= 0) {
      argv.insert(argv.end(), {"--compression-level", std::to_string(options_.job.compressionLevel)});
    }
    if (options_.force) argv.push_back("--force");
    if (!options_.destinationFolder.empty()) argv.insert(argv.end(), {"--dest-root", options_.destinationFolder});
    // Another batch may write the same file meanwhile: then its file stands.
    if (options_.skipExisting) argv.push_back("--skip-existing");
    argv.insert(argv.end(), {"--processors", std::to_string(share_), "--leave-litter"});
    argv.insert(argv.end(), {"-o", item.output, "--", item.source});
    platform::Process* process = StartConvert(std::move(argv));
    if (process == nullptr) {
      EndWithoutChild(index, OutcomeStatus::Failed, "cannot start a conversion process");
      return;
    }
    running_.push_back(Running{index, process, {}});
  }

  // The .part files of a killed run are removed from each folder the batch
  // writes into or skips files in, once a folder, reached as a create
  // reaches it; its children do not read the folder again.
  void RemoveLitterOnce(const BatchItem& item) {
    const std::string folder = FolderOf(item.output);
    if (!sweptFolders_.insert(folder).second) return;
    const std::string& root = options_.destinationFolder;
    std::string below;
    if (!root.empty() && PathBelowFolder(root, item.output, below)) {
      platform::RemoveLeftTemporariesBelow(root.c_str(), FolderOf(below).c_str());
    } else {
      platform::RemoveLeftTemporaries(folder.empty() ? "." : folder.c_str());
    }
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
      results_[child.index] = {Progress::Ended,
                               ResultOf(exitStatus, child.errorText, plan_.items[child.index], stopSent_)};
      Report(results_[child.index].record);
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(r));
    }
  }

  // The lines of the files that have ended, as far as every file before
  // them has ended too.
  void PrintFinished() {
    bool printed = false;
    while (printed_ < results_.size() && results_[printed_].progress != Progress::Pending) {
      if (!printed) ClearProgress();
      printed = true;
      // --quiet keeps only the lines that need reading.
      const FileResult& result = results_[printed_];
      const bool plain = result.progress == Progress::Ended && (result.record.status == OutcomeStatus::Written ||
                                                                result.record.status == OutcomeStatus::Skipped);
      if (!options_.job.quiet || !plain) {
        // The names escaped: a name with a newline must not break the line.
        PrintLine(stdout, LineFor(plan_.items[printed_], results_[printed_]));
      }
      ++printed_;
    }
    std::fflush(stdout);
    DrawProgress();
  }

  void DrawProgress() {
    if (!drawProgress_) return;
    size_t ended = 0;
    for (const FileResult& result : results_) ended += result.progress != Progress::Pending ? 1 : 0;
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
    size_t count[kOutcomeStatusCount] = {};
    size_t notStarted = 0;
    for (const FileResult& result : results_) {
      if (result.progress == Progress::Ended) ++count[static_cast<int>(result.record.status)];
      if (result.progress == Progress::NotStarted) ++notStarted;
    }
    const auto counted = [&count](OutcomeStatus status) { return count[static_cast<int>(status)]; };
    const size_t failed = counted(OutcomeStatus::Failed) + plan_.unreadableFolders.size() + plan_.refusedEntries.size();
    // A batch that found nothing to convert has not done what was asked.
    const bool complete = failed == 0 && !stopSent_ && (!results_.empty() || emptyPartOfAList_);
    // --quiet: a batch that did all it was asked says nothing.
    if (options_.job.quiet && complete) return 0;
    std::printf("%zu %s: %zu written, %zu damaged, %zu failed", results_.size(),
                results_.size() == 1 ? "file" : "files", counted(OutcomeStatus::Written),
                counted(OutcomeStatus::Damaged), failed);
    if (counted(OutcomeStatus::NoAudio) != 0) std::printf(", %zu without audio", counted(OutcomeStatus::NoAudio));
    if (counted(OutcomeStatus::Skipped) != 0) std::printf(", %zu skipped", counted(OutcomeStatus::Skipped));
    if (stopSent_) std::printf(", %zu stopped, %zu not converted", counted(OutcomeStatus::Stopped), notStarted);
    std::printf("\n");
    std::fflush(stdout);
    return complete ? 0 : 1;
  }

  const BatchOptions& options_;
  const BatchPlan plan_;
  std::vector<FileResult> results_;
  platform::File* const report_;
  const bool emptyPartOfAList_;
  std::vector<Running> running_;
  std::set<std::string> sweptFolders_;  // the folders whose litter is removed already
  int share_ = 1;                       // the processors a child's job may keep busy
  size_t next_ = 0;
  size_t printed_ = 0;
  bool stopSent_ = false;
  const bool drawProgress_;
  bool progressShown_ = false;
  std::string shownProgress_;
};

}  // namespace

bool ReadShard(const std::string& text, int& part, int& parts) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  const auto number = [](const std::string& digits, int& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
  };
  int k = 0;
  int n = 0;
  if (!number(text.substr(0, slash), k) || !number(text.substr(slash + 1), n) || k < 1 || k > n) return false;
  part = k;
  parts = n;
  return true;
}

int RunBatch(const BatchOptions& options) {
  BatchSearch search;
  search.recursive = options.recursive;
  search.extension = FormatExtension(FormatFor(options.job, ""));
  if (!options.filesFrom.empty()) {
    std::string error;
    if (!ReadFileList(options.filesFrom, options.nullSeparated, search.listed, error)) {
      PrintLine(stderr, "tonvert-cli: " + options.filesFrom + ": the file list cannot be read: " + error);
      return 1;
    }
  }
  BatchPlan plan = PlanBatch(options.inputs, options.destinationFolder, BatchNaming::ReplaceLastExtension,
                             BatchOrder::ByName, search);
  const bool split = options.shardParts > 0;
  const bool anyFile = !plan.items.empty();
  if (split) {
    // A refused entry belongs to one part too, so that it fails once, not in every part.
    std::vector<BatchItem> all = plan.items;
    for (const std::string& entry : plan.refusedEntries) all.push_back({entry, "", false});
    plan.items.clear();
    plan.refusedEntries.clear();
    for (const BatchItem& item : ShardOfPlan(all, options.shardPart, options.shardParts)) {
      if (item.output.empty()) {
        plan.refusedEntries.push_back(item.source);
      } else {
        plan.items.push_back(item);
      }
    }
  }
  if (options.dryRun) return PrintDryRun(options, plan);
  // Made only now that the list and the plan are in hand: the report first,
  // which a mistyped path refuses more often than --dest; each folder once,
  // so that one that cannot be made is told once.
  platform::File* report = nullptr;
  if (!options.report.empty()) {
    const std::string reportFolder = FolderOf(options.report);
    if (!reportFolder.empty() && !MakeFolderOrSay(reportFolder)) return 1;
    int reason = 0;
    report = platform::FileOpenAppending(options.report.c_str(), &reason);
    if (report == nullptr) {
      PrintLine(stderr, "tonvert-cli: " + options.report +
                            ": the report cannot be opened: " + platform::SystemErrorText(reason));
      return 1;
    }
  }
  if (!options.destinationFolder.empty() && !MakeFolderOrSay(options.destinationFolder)) {
    if (report != nullptr) platform::FileClose(report);
    return 1;
  }
  Batch batch(options, std::move(plan), report, split && anyFile);
  const int status = batch.Run();
  if (report != nullptr) {
    const bool written = !platform::FileHasFailed(report);
    if (!platform::FileClose(report) || !written) {
      PrintLine(stderr, "tonvert-cli: " + options.report + ": the report could not be written whole");
      return 1;
    }
  }
  return status;
}

}  // namespace tonvert::cli
