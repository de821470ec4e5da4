// tonvert-cli batch, run as a program: the per-file lines and their order,
// the summary and the exit status, name clashes, existing WAV files, and a
// Ctrl-C in the middle that leaves no process and no stray file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/outcome_record.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using CommandRun = test::CliRun;
using test::Quote;

CommandRun RunCli(const std::string& command, const std::string& arguments) {
  return test::RunCli(command + " " + arguments);
}

// A .ra file of 28.8 groups (any payload decodes), for the real codec module;
// with announcedGroups above groups, a file cut short.
std::string TwentyEight(int groups, uint32_t seed, int announcedGroups = 0) {
  test::RaHeader h = test::TwentyEightStreamHeader();
  if (announcedGroups > 0) h.audioBytes = static_cast<uint32_t>(announcedGroups) * 12 * 228;
  return test::RaFile(h, test::RandomBytes(static_cast<size_t>(groups) * 12 * 228, seed));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The WAV (or FLAC) file `convert` writes for a source.
std::string ConvertAlone(const std::string& source, const std::string& mode, const std::string& format = "wav") {
  const std::string file = test::ScratchDir() + "/alone." + format;
  const CommandRun run =
      RunCli("convert", "--mode " + mode + " --format " + format + " -o " + Quote(file) + " " + Quote(source));
  EXPECT_EQ(run.status, 0) << run.err;
  return test::ReadWholeFile(file);
}

TEST(BatchCommand, AMixedFolderInNameOrder) {
  const std::string dir = test::ScratchDir();
  const std::string in = dir + "/in";
  const std::string out = dir + "/out";
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(out);
  test::WriteWholeFile(in + "/song.ra", TwentyEight(3, 1));
  test::WriteWholeFile(in + "/song.RM", TwentyEight(2, 2));  // a .ra inside: the contents decide
  test::WriteWholeFile(in + "/fake.ra", "RIFF, not RealAudio");
  test::WriteWholeFile(in + "/x.take1.ra", TwentyEight(1, 3));
  test::WriteWholeFile(in + "/cut.ra", TwentyEight(2, 7, 4));
  test::WriteWholeFile(in + "/notes.txt", "not taken");

  const CommandRun run = RunCli("batch", "--mode stereo --jobs 3 --dest " + Quote(out) + " " + Quote(in));
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  // A damaged source is written, with convert's account of what was lost.
  EXPECT_EQ(lines[0].rfind(in + "/cut.ra -> " + out + "/cut.wav: written; damaged: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" converted"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind(in + "/fake.ra: failed: ", 0), 0u) << lines[1];
  EXPECT_GT(lines[1].size(), (in + "/fake.ra: failed: ").size());
  EXPECT_EQ(lines[2], in + "/song.RM -> " + out + "/song.wav: written");
  EXPECT_EQ(lines[3], in + "/song.ra -> " + out + "/song (2).wav: written (its name was taken by an earlier file)");
  EXPECT_EQ(lines[4], in + "/x.take1.ra -> " + out + "/x.take1.wav: written");
  EXPECT_EQ(lines[5], "5 files: 3 written, 1 damaged, 1 failed");

  // Each WAV holds its own source's conversion.
  EXPECT_EQ(test::ReadWholeFile(out + "/song.wav"), ConvertAlone(in + "/song.RM", "stereo"));
  EXPECT_EQ(test::ReadWholeFile(out + "/song (2).wav"), ConvertAlone(in + "/song.ra", "stereo"));
  EXPECT_EQ(test::ReadWholeFile(out + "/x.take1.wav"), ConvertAlone(in + "/x.take1.ra", "stereo"));
}

TEST(BatchCommand, FilesAsGivenBesideTheirSourcesAndAllWrittenIsExit0) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/z.ra", TwentyEight(1, 4));
  test::WriteWholeFile(dir + "/a.rm.ra", TwentyEight(1, 5));
  const CommandRun run = RunCli("batch", "--mode cd --eq '55 70 40 45 60 55 50 65 55 60 45 1' " + Quote(dir + "/z.ra") +
                                             " " + Quote(dir + "/a.rm.ra"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, dir + "/z.ra -> " + dir + "/z.wav: written\n" + dir + "/a.rm.ra -> " + dir +
                         "/a.rm.wav: written\n2 files: 2 written, 0 damaged, 0 failed\n");
  EXPECT_TRUE(run.err.empty()) << run.err;  // no progress line off a terminal
  const std::string wav = test::ReadWholeFile(dir + "/z.wav");
  const std::string alone = test::ScratchDir() + "/alone.wav";
  ASSERT_EQ(RunCli("convert", "--mode cd --eq '55 70 40 45 60 55 50 65 55 60 45 1' -o " + Quote(alone) + " " +
                                  Quote(dir + "/z.ra"))
                .status,
            0);
  EXPECT_EQ(wav, test::ReadWholeFile(alone));

  // --resampler reaches every file's conversion.
  const CommandRun sinc =
      RunCli("batch", "--force --mode cd --resampler sinc " + Quote(dir + "/z.ra") + " " + Quote(dir + "/a.rm.ra"));
  ASSERT_EQ(sinc.status, 0) << sinc.err;
  ASSERT_EQ(
      RunCli("convert", "--force --mode cd --resampler sinc -o " + Quote(alone) + " " + Quote(dir + "/z.ra")).status,
      0);
  EXPECT_EQ(test::ReadWholeFile(dir + "/z.wav"), test::ReadWholeFile(alone));
  ASSERT_EQ(RunCli("convert", "--force --mode cd -o " + Quote(alone) + " " + Quote(dir + "/z.ra")).status, 0);
  EXPECT_NE(test::ReadWholeFile(dir + "/z.wav"), test::ReadWholeFile(alone));
  EXPECT_EQ(test::ReadWholeFile(dir + "/z.wav").size(), test::ReadWholeFile(alone).size());

  // --quiet leaves the summary, and the lines of files that did not simply succeed.
  const CommandRun quiet = RunCli("batch", "--quiet --force " + Quote(dir + "/z.ra") + " " + Quote(dir + "/none.ra"));
  EXPECT_EQ(quiet.status, 1);
  const std::vector<std::string> lines = Lines(quiet.out);
  ASSERT_EQ(lines.size(), 2u) << quiet.out;
  EXPECT_EQ(lines[0].rfind(dir + "/none.ra: failed: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "2 files: 1 written, 0 damaged, 1 failed");
  // A quiet batch that did all it was asked says nothing at all.
  const CommandRun quietSuccess = RunCli("batch", "--quiet --force " + Quote(dir + "/z.ra"));
  EXPECT_EQ(quietSuccess.status, 0) << quietSuccess.err;
  EXPECT_EQ(quietSuccess.out, "");
  EXPECT_EQ(quietSuccess.err, "");
}

// A source without any audio is written and warned about, counted apart
// from the damaged ones, and reported with its own status.
TEST(BatchCommand, ASourceWithoutAudioHasItsOwnStatus) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/whole.ra", TwentyEight(1, 31));
  test::WriteWholeFile(dir + "/empty.ra", TwentyEight(0, 32));
  const CommandRun run = RunCli("batch", "--report " + Quote(dir + "/report.jsonl") + " " + Quote(dir));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0].rfind(dir + "/empty.ra -> " + dir + "/empty.wav: written; no audio: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], dir + "/whole.ra -> " + dir + "/whole.wav: written");
  EXPECT_EQ(lines[2], "2 files: 1 written, 0 damaged, 0 failed, 1 without audio");
  // The report's lines come in the order the files end.
  std::vector<std::string> report = Lines(test::ReadWholeFile(dir + "/report.jsonl"));
  ASSERT_EQ(report.size(), 2u);
  if (report[0].find("/empty.ra\"") == std::string::npos) std::swap(report[0], report[1]);
  cli::OutcomeRecord record;
  ASSERT_TRUE(cli::ParseOutcomeRecord(report[0], record)) << report[0];
  EXPECT_EQ(record.source, dir + "/empty.ra");
  EXPECT_EQ(record.status, cli::OutcomeStatus::NoAudio) << report[0];
  EXPECT_NE(report[0].find("\"status\":\"no_audio\""), std::string::npos) << report[0];
  EXPECT_EQ(record.seconds, 0.0);
}

// A name with a newline or an escape stays on its own line, escaped.
TEST(BatchCommand, NamesWithControlCharactersKeepOneLineAFile) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/new\nline.ra", TwentyEight(1, 8));
  test::WriteWholeFile(dir + "/bell\x07.ra", "not RealAudio");
  const CommandRun run = RunCli("batch", Quote(dir));
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0].rfind(dir + "/bell\\x07.ra: failed: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], dir + "/new\\nline.ra -> " + dir + "/new\\nline.wav: written");
  EXPECT_EQ(test::ReadWholeFile(dir + "/new\nline.wav").substr(0, 4), "RIFF");
}

TEST(BatchCommand, AnExistingWavIsReplacedOnlyWithForce) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/song.ra", TwentyEight(1, 6));
  test::WriteWholeFile(dir + "/song.wav", "precious");

  const CommandRun refused = RunCli("batch", Quote(dir));
  EXPECT_EQ(refused.status, 1);
  const std::vector<std::string> lines = Lines(refused.out);
  ASSERT_EQ(lines.size(), 2u) << refused.out;
  EXPECT_EQ(lines[0].rfind(dir + "/song.ra: failed: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("--force"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "1 file: 0 written, 0 damaged, 1 failed");
  EXPECT_EQ(test::ReadWholeFile(dir + "/song.wav"), "precious");

  const CommandRun forced = RunCli("batch", "--force " + Quote(dir));
  EXPECT_EQ(forced.status, 0) << forced.out << forced.err;
  EXPECT_EQ(test::ReadWholeFile(dir + "/song.wav").substr(0, 4), "RIFF");
}

// --dest is made with the folders above it; one that cannot be made is told
// once, and no file is converted.
TEST(BatchCommand, TheDestinationFolderIsMadeOrToldOnce) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/a.ra", TwentyEight(1, 11));
  test::WriteWholeFile(dir + "/b.ra", TwentyEight(1, 12));
  const CommandRun run = RunCli("batch", "--dest " + Quote(dir + "/wav/new") + " " + Quote(dir));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(test::ReadWholeFile(dir + "/wav/new/a.wav").substr(0, 4), "RIFF");
  EXPECT_EQ(test::ReadWholeFile(dir + "/wav/new/b.wav").substr(0, 4), "RIFF");

  const CommandRun refused = RunCli("batch", "--dest " + Quote(dir + "/a.ra/wav") + " " + Quote(dir));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "tonvert-cli: cannot create the folder " + dir + "/a.ra/wav: Not a directory\n");
  EXPECT_EQ(refused.out, "");
}

TEST(BatchCommand, AFolderWithoutRealAudioFilesIsSaidAndIsExit1) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/notes.txt", "x");
  const CommandRun run = RunCli("batch", Quote(dir));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, dir + ": no .ra or .rm file in this folder\n0 files: 0 written, 0 damaged, 0 failed\n");
}

// A batch's child says nothing but its record: the outcome, the code and the
// damage in numbers, never words for the batch to read.
TEST(BatchCommand, TheChildTellsItsOutcomeAsOneRecord) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/whole.ra", TwentyEight(2, 21));
  test::WriteWholeFile(dir + "/cut.ra", TwentyEight(2, 22, 4));
  test::WriteWholeFile(dir + "/fake.ra", "RIFF, not RealAudio");
  test::WriteWholeFile(dir + "/kept.wav", "precious");
  struct Case {
    std::string source;
    std::string output;
    cli::OutcomeStatus status;
    std::optional<int> code;
    std::string messageStart;  // "" for none
  } const cases[] = {
      {"whole.ra", "whole.wav", cli::OutcomeStatus::Written, std::nullopt, ""},
      {"cut.ra", "cut.wav", cli::OutcomeStatus::Damaged, std::nullopt, "damaged: "},
      {"fake.ra", "fake.wav", cli::OutcomeStatus::Failed, 105, "Not RealAudioFile"},
      {"whole.ra", "kept.wav", cli::OutcomeStatus::Failed, std::nullopt, dir + "/kept.wav exists already"},
  };
  for (const Case& c : cases) {
    const std::string source = dir + "/" + c.source;
    const std::string output = dir + "/" + c.output;
    const CommandRun run = RunCli("convert", "--quiet --outcome-record -o " + Quote(output) + " " + Quote(source));
    EXPECT_EQ(run.status, c.status == cli::OutcomeStatus::Failed ? 1 : 0) << c.source;
    EXPECT_TRUE(run.out.empty()) << run.out;
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    cli::OutcomeRecord record;
    ASSERT_TRUE(cli::ParseOutcomeRecord(Lines(run.err)[0], record)) << run.err;
    EXPECT_EQ(record.source, source);
    EXPECT_EQ(record.output, output);
    EXPECT_EQ(record.status, c.status) << run.err;
    EXPECT_EQ(record.code, c.code) << run.err;
    EXPECT_EQ(record.message.value_or("").rfind(c.messageStart, 0), 0u) << run.err;
    EXPECT_EQ(record.message.has_value(), !c.messageStart.empty()) << run.err;
    EXPECT_GE(record.elapsed, 0.0);
    if (c.status == cli::OutcomeStatus::Failed) {
      EXPECT_EQ(record.seconds, 0.0);
      continue;
    }
    // Two groups of 12 frames, 120 ms a frame; the cut file announces four.
    EXPECT_NEAR(record.seconds, 2 * 12 * 0.12, 0.001) << run.err;
    if (c.status == cli::OutcomeStatus::Damaged) {
      EXPECT_NEAR(record.lostSeconds, 2 * 12 * 0.12, 0.01) << run.err;
    } else {
      EXPECT_EQ(record.lostSeconds, 0.0);
      EXPECT_EQ(record.skippedBytes, 0u);
    }
  }
  EXPECT_EQ(test::ReadWholeFile(dir + "/kept.wav"), "precious");
}

TEST(BatchCommand, UsageErrorsExitWith2) {
  const std::string dir = test::ScratchDir();
  // Counts in our words, in the help as N.
  for (const char* jobs : {"0", "x", "2.5", "-1", "99999999999"}) {
    const CommandRun run = RunCli("batch", std::string("--jobs ") + jobs + " " + Quote(dir));
    EXPECT_EQ(run.status, 2) << jobs;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "tonvert-cli batch: --jobs must be a whole number of 1 or more")
        << jobs;
  }
  EXPECT_EQ(RunCli("batch", "--jobs").err.substr(0, 39), "tonvert-cli batch: --jobs needs a value");
  EXPECT_NE(RunCli("batch", "--help").out.find("\n  -j, --jobs=N  "), std::string::npos);
  for (const std::string& arguments :
       {std::string(), "--jobs 0 " + Quote(dir), "--jobs x " + Quote(dir), std::string("--jobs"), std::string("--dest"),
        "--mode mono " + Quote(dir), "--eq '1 2 3' " + Quote(dir), "--bogus " + Quote(dir)}) {
    const CommandRun run = RunCli("batch", arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("tonvert-cli batch: "), std::string::npos) << arguments;
  }
}

// Processes whose command line names the folder.
int ProcessesNaming(const std::string& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: its cmdline read then fails.
    std::string text;
    try {
      std::ifstream cmdline(entry.path() / "cmdline");
      text.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;
    }
    if (text.find(folder) != std::string::npos) ++count;
  }
  return count;
}

// A batch as a child of its own: `arguments` after "tonvert-cli batch", its
// lines to `outFile`.
platform::Process* StartBatch(const std::string& arguments, const std::string& outFile) {
  return platform::ProcessStart(
      {"/bin/sh", "-c",
       "exec " + Quote(test::BinDir() + "tonvert-cli") + " batch " + arguments + " >" + Quote(outFile)});
}

// True once a job has begun the file of its own that it writes in `folder`
// (it has bytes); false after 10 s without.
bool WaitForPartBegun(const std::string& folder) {
  for (int wait = 0; wait < 10000; ++wait) {
    for (const std::string& name : test::FolderEntries(folder)) {
      std::error_code error;
      if (name.rfind(".tonvert-", 0) == 0 && std::filesystem::file_size(folder + "/" + name, error) > 0 && !error) {
        return true;
      }
    }
    platform::SleepMilliseconds(1);
  }
  return false;
}

// A batch of long files as a child of its own, its lines to `outFile`, once
// its first WAV file is being written (a job writes a file of its own beside
// the destination until it ends), before the last can be.
platform::Process* StartLongBatch(const std::string& in, const std::string& outFile, int files) {
  std::filesystem::create_directories(in);
  for (int i = 0; i < files; ++i)
    test::WriteWholeFile(in + "/long" + std::to_string(i) + ".ra", TwentyEight(1500, 10 + i));
  platform::Process* batch = StartBatch("--mode cd --jobs 2 " + Quote(in), outFile);
  if (batch == nullptr) return nullptr;
  auto firstUnderWay = [&] {
    for (const std::string& name : test::FolderEntries(in)) {
      if (name.rfind(".tonvert-", 0) == 0 || name == "long0.wav") return true;
    }
    return false;
  };
  for (int wait = 0; wait < 5000 && !firstUnderWay(); ++wait) platform::SleepMilliseconds(1);
  platform::SleepMilliseconds(50);
  return batch;
}

int WaitForEnd(platform::Process* process) {
  int status = -1;
  for (int wait = 0; wait < 20000 && !platform::ProcessEnded(process, status); ++wait) platform::SleepMilliseconds(1);
  platform::ProcessRelease(process);
  return status;
}

// Ctrl-C, SIGTERM and SIGHUP stop a batch alike: the running files stop, no
// other starts, the summary is printed, and nothing is left behind.
TEST(BatchCommand, AStopSignalStopsTheRunningFilesStartsNoOtherAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    int signalNumber;
  } cases[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::ScratchDir() + "/" + c.name;
    const std::string in = dir + "/stop-sources";
    constexpr int kFiles = 6;
    const std::string outFile = dir + "/batch.out";
    platform::Process* batch = StartLongBatch(in, outFile, kFiles);
    ASSERT_NE(batch, nullptr);
    platform::ProcessSignal(batch, c.signalNumber);
    EXPECT_EQ(WaitForEnd(batch), 1);

    const std::vector<std::string> lines = Lines(test::ReadWholeFile(outFile));
    ASSERT_EQ(lines.size(), kFiles + 1u) << test::ReadWholeFile(outFile);
    int stopped = 0;
    int notStarted = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string source = in + "/long" + std::to_string(i) + ".ra";
      const std::string& line = lines[i];
      ASSERT_EQ(line.rfind(source, 0), 0u) << line;  // in the order of the files
      if (line.find(": stopped") != std::string::npos) ++stopped;
      if (line == source + ": not converted (the batch was stopped)") ++notStarted;
    }
    EXPECT_GE(stopped, 1);
    EXPECT_GE(notStarted, 1);
    EXPECT_EQ(lines.back().find(std::to_string(kFiles) + " files: "), 0u) << lines.back();

    EXPECT_EQ(ProcessesNaming(in), 0);
    // Only the sources and the WAV files of the files that ran.
    int wavs = 0;
    for (const std::string& name : test::FolderEntries(in)) {
      const bool source = name.size() > 3 && name.compare(name.size() - 3, 3, ".ra") == 0;
      const bool wav = name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0;
      EXPECT_TRUE(source || wav) << name;
      wavs += wav ? 1 : 0;
    }
    EXPECT_LT(wavs, kFiles);  // no file started after the stop
  }
}

// A scratch folder with in/long.ra, a source that takes a batch in --mode cd
// long enough to be stopped part-way, and an empty out/.
struct LongSource {
  std::string dir;
  std::string in;
  std::string out;
  std::string source;
};

LongSource MakeLongSource(uint32_t seed) {
  LongSource made;
  made.dir = test::ScratchDir();
  made.in = made.dir + "/in";
  made.out = made.dir + "/out";
  made.source = made.in + "/long.ra";
  std::filesystem::create_directories(made.in);
  std::filesystem::create_directories(made.out);
  test::WriteWholeFile(made.source, TwentyEight(600, seed));
  return made;
}

// A file that a stop (Ctrl-C, SIGTERM, a closed terminal) cuts short leaves
// no part under its final name, where a rerun with --skip-existing would
// take it for the whole: a new file is discarded and said to be, a file that
// was there (--force) stays as it was, the report says `stopped`, and the
// rerun converts the file whole, as convert alone writes it.
TEST(BatchCommand, AStoppedFileLeavesNoPartUnderItsNameAndTheRerunConvertsItWhole) {
  struct Case {
    const char* name;
    int signalNumber;
    std::string format;
    bool existing;  // a file is at the destination, and the batch has --force
  } const cases[] = {{"INT", SIGINT, "wav", false},
                     {"TERM", SIGTERM, "flac", false},
                     {"HUP", SIGHUP, "wav", false},
                     {"HUP-existing", SIGHUP, "flac", true}};
  std::map<std::string, std::string> whole;  // convert's file of the source, by format
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LongSource files = MakeLongSource(40);  // the same source in every case
    const std::string& dir = files.dir;
    const std::string& in = files.in;
    const std::string& out = files.out;
    const std::string& source = files.source;
    const std::string output = out + "/long." + c.format;
    const std::string earlier = "an earlier conversion";
    if (c.existing) test::WriteWholeFile(output, earlier);
    const std::string report = dir + "/report.jsonl";
    const std::string options =
        "--mode cd --format " + c.format + " --report " + Quote(report) + " --dest " + Quote(out) + " ";
    const std::string outFile = dir + "/batch.out";
    platform::Process* batch =
        StartBatch(options + (c.existing ? "--force " : "--skip-existing ") + Quote(in), outFile);
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(WaitForPartBegun(out));
    platform::ProcessSignal(batch, c.signalNumber);
    EXPECT_EQ(WaitForEnd(batch), 1);

    const std::vector<std::string> lines = Lines(test::ReadWholeFile(outFile));
    ASSERT_EQ(lines.size(), 2u) << test::ReadWholeFile(outFile);
    EXPECT_EQ(lines[0], source + ": stopped; " + output +
                            (c.existing ? " left as it was" : " not written (the part converted was discarded)"));
    EXPECT_EQ(lines[1], "1 file: 0 written, 0 damaged, 0 failed, 1 stopped, 0 not converted");
    const std::vector<std::string> records = Lines(test::ReadWholeFile(report));
    ASSERT_EQ(records.size(), 1u);
    cli::OutcomeRecord record;
    ASSERT_TRUE(cli::ParseOutcomeRecord(records[0], record)) << records[0];
    EXPECT_EQ(record.status, cli::OutcomeStatus::Stopped) << records[0];
    if (c.existing) {
      EXPECT_EQ(test::FolderEntries(out), std::vector<std::string>{"long." + c.format});
      EXPECT_EQ(test::ReadWholeFile(output), earlier);
      continue;
    }
    EXPECT_TRUE(test::FolderEntries(out).empty());

    const CommandRun rerun = RunCli("batch", options + "--skip-existing " + Quote(in));
    EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
    EXPECT_EQ(rerun.out, source + " -> " + output + ": written\n1 file: 1 written, 0 damaged, 0 failed\n");
    if (whole.count(c.format) == 0) whole[c.format] = ConvertAlone(source, "cd", c.format);
    EXPECT_TRUE(test::ReadWholeFile(output) == whole[c.format]);
    if (c.format == "flac") {
      EXPECT_EQ(test::RunCommand("flac -t -s " + Quote(output)), 0);
    }
  }
}

// Under --skip-existing a file that another writer puts in place while the
// batch converts it stands: the batch's final rename loses, and the file is
// skipped, not failed.
TEST(BatchCommand, AFileAnotherWriterPutInPlaceFirstIsSkipped) {
  const LongSource files = MakeLongSource(41);
  const std::string& dir = files.dir;
  const std::string& in = files.in;
  const std::string& out = files.out;
  const std::string& source = files.source;
  const std::string output = out + "/long.wav";
  const std::string report = dir + "/report.jsonl";
  const std::string outFile = dir + "/batch.out";
  platform::Process* batch = StartBatch(
      "--mode cd --skip-existing --report " + Quote(report) + " --dest " + Quote(out) + " " + Quote(in), outFile);
  ASSERT_NE(batch, nullptr);
  ASSERT_TRUE(WaitForPartBegun(out));
  const std::string others = "the other writer's file";
  test::WriteWholeFile(output, others);
  EXPECT_EQ(WaitForEnd(batch), 0);
  EXPECT_EQ(test::ReadWholeFile(outFile), source + " -> " + output +
                                              ": skipped (it exists already)\n"
                                              "1 file: 0 written, 0 damaged, 0 failed, 1 skipped\n");
  EXPECT_EQ(test::ReadWholeFile(output), others);
  EXPECT_EQ(test::FolderEntries(out), std::vector<std::string>{"long.wav"});
  cli::OutcomeRecord record;
  ASSERT_TRUE(cli::ParseOutcomeRecord(Lines(test::ReadWholeFile(report)).at(0), record));
  EXPECT_EQ(record.status, cli::OutcomeStatus::Skipped);
}

// Two batches with --skip-existing over one tree at once, as two machines
// given the same list: every file is written once, by one of them, and
// skipped by the other; neither reports a failure.
TEST(BatchCommand, TwoBatchesOverOneTreeAtOnceFailNothing) {
  const std::string dir = test::ScratchDir();
  const std::string in = dir + "/in";
  const std::string out = dir + "/out";
  constexpr int kFiles = 36;
  constexpr int kContents = 3;
  for (int i = 0; i < kFiles; ++i) {
    const std::string folder = in + "/f" + std::to_string(i % 4);
    std::filesystem::create_directories(folder);
    test::WriteWholeFile(folder + "/s" + std::to_string(i) + ".ra", TwentyEight(2, 50 + i % kContents));
  }
  const std::string arguments = "-r --jobs 4 --skip-existing --dest " + Quote(out) + " " + Quote(in);
  platform::Process* first = StartBatch(arguments, dir + "/first.out");
  platform::Process* second = StartBatch(arguments, dir + "/second.out");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(WaitForEnd(first), 0) << test::ReadWholeFile(dir + "/first.out");
  EXPECT_EQ(WaitForEnd(second), 0) << test::ReadWholeFile(dir + "/second.out");

  std::map<std::string, int> written;  // output -> how many batches wrote it
  for (const char* name : {"/first.out", "/second.out"}) {
    const std::vector<std::string> lines = Lines(test::ReadWholeFile(dir + name));
    ASSERT_EQ(lines.size(), kFiles + 1u) << name;
    for (int i = 0; i < kFiles; ++i) {
      const std::string& line = lines[i];
      const size_t arrow = line.find(" -> ");
      const size_t colon = line.rfind(": ");
      ASSERT_TRUE(arrow != std::string::npos && colon != std::string::npos) << line;
      const std::string what = line.substr(colon + 2);
      EXPECT_TRUE(what == "written" || what == "skipped (it exists already)") << line;
      written[line.substr(arrow + 4, colon - arrow - 4)] += what == "written" ? 1 : 0;
    }
  }
  std::string whole[kContents];
  for (int c = 0; c < kContents; ++c)
    whole[c] = ConvertAlone(in + "/f" + std::to_string(c) + "/s" + std::to_string(c) + ".ra", "original");
  ASSERT_EQ(written.size(), static_cast<size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    const std::string folder = out + "/f" + std::to_string(i % 4);
    const std::string output = folder + "/s" + std::to_string(i) + ".wav";
    EXPECT_EQ(written[output], 1) << output;
    EXPECT_TRUE(test::ReadWholeFile(output) == whole[i % kContents]) << output;
  }
  for (int f = 0; f < 4; ++f) {
    for (const std::string& name : test::FolderEntries(out + "/f" + std::to_string(f))) {
      EXPECT_EQ(name.find(".tonvert-"), std::string::npos) << name;
    }
  }
}

// The .part files of a run killed with its conversions stay until a run
// looks into their folder: a rerun that only skips removes those that no
// job holds, in every folder it visits (below --dest, or beside the
// sources), and leaves one that a running job holds locked.
TEST(BatchCommand, ARerunThatOnlySkipsRemovesTheLitterNoJobHolds) {
  for (const bool withDest : {true, false}) {
    SCOPED_TRACE(withDest ? "--dest" : "beside the sources");
    const std::string dir = test::ScratchDir();
    const std::string in = dir + "/in";
    const std::string out = withDest ? dir + "/out" : in;
    for (const char* folder : {"", "/sub"}) {
      std::filesystem::create_directories(in + folder);
      std::filesystem::create_directories(out + folder);
      test::WriteWholeFile(in + folder + "/a.ra", TwentyEight(1, 60));
      test::WriteWholeFile(out + folder + "/a.wav", "converted before");
      test::WriteWholeFile(out + folder + "/.tonvert-0123456789abcdef.part", "left by a killed run");
    }
    const std::string held = out + "/sub/.tonvert-fedcba9876543210.part";
    test::WriteWholeFile(held, "being written");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    const CommandRun run =
        RunCli("batch", "-r --skip-existing " + (withDest ? "--dest " + Quote(out) + " " : std::string()) + Quote(in));
    ::close(holder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Lines(run.out).back(), "2 files: 0 written, 0 damaged, 0 failed, 2 skipped");
    // Beside the sources the folders hold the sources too.
    std::vector<std::string> top = {"a.wav", "sub"};
    std::vector<std::string> sub = {".tonvert-fedcba9876543210.part", "a.wav"};
    if (!withDest) {
      top.insert(top.begin(), "a.ra");
      sub.insert(sub.begin() + 1, "a.ra");
    }
    EXPECT_EQ(test::FolderEntries(out), top);
    EXPECT_EQ(test::FolderEntries(out + "/sub"), sub);
    EXPECT_EQ(test::ReadWholeFile(out + "/sub/a.wav"), "converted before");
  }
}

// A batch that is killed outright cannot stop its conversions: they stop on
// their own and none outlives it. No one reports them, and a rerun that
// skips existing files would take a part for the whole: they leave no part
// of a file, only what was finished before the kill.
TEST(BatchCommand, ConversionsStopWhenTheBatchIsKilled) {
  const std::string dir = test::ScratchDir();
  const std::string in = dir + "/killed-sources";
  platform::Process* batch = StartLongBatch(in, dir + "/batch.out", 4);
  ASSERT_NE(batch, nullptr);
  ASSERT_GE(ProcessesNaming(in), 2);  // the batch and a conversion at least
  platform::ProcessSignal(batch, SIGKILL);
  EXPECT_EQ(WaitForEnd(batch), 128 + SIGKILL);
  int left = ProcessesNaming(in);
  for (int wait = 0; wait < 10000 && left > 0; ++wait) {
    platform::SleepMilliseconds(1);
    left = ProcessesNaming(in);
  }
  EXPECT_EQ(left, 0);
  // The sources are of one length: a WAV that is there is a whole conversion.
  const uint64_t complete = ConvertAlone(in + "/long0.ra", "cd").size();
  int wavs = 0;
  for (const std::string& name : test::FolderEntries(in)) {
    EXPECT_EQ(name.find(".tonvert-"), std::string::npos) << name;
    if (name.find(".wav") == std::string::npos) continue;
    ++wavs;
    EXPECT_EQ(std::filesystem::file_size(in + "/" + name), complete) << name;
  }
  EXPECT_LT(wavs, 4);
}

}  // namespace
}  // namespace tonvert

namespace tonvert {
namespace {

// A .ra file of the test codec: 30 frames of 20 bytes, the fourth beginning
// with `marker` (none when empty), which the test module acts on.
std::string TestCodecFile(const std::string& marker, uint32_t seed) {
  std::string audio = test::RandomBytes(30 * 20, seed);
  audio.replace(3 * 20, marker.size(), marker);
  return test::RaFile(test::RaHeader{}, audio);
}

// The processes the batch has started and that have not ended.
std::vector<int> ChildrenOf(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> children;
  for (int child; file >> child;) children.push_back(child);
  return children;
}

// A conversion whose decoder crashes, and one that is killed, fail alone:
// the batch goes on, the other files are written as convert writes them,
// and each failure is its own file's, in the lines and in the report.
TEST(BatchCommand, AConversionThatCrashesOrIsKilledFailsAlone) {
  const std::string dir = test::ScratchDir();
  const std::string in = dir + "/sources";
  std::filesystem::create_directories(in);
  test::WriteWholeFile(in + "/a.ra", TestCodecFile("", 1));
  test::WriteWholeFile(in + "/crash.ra", TestCodecFile("crash", 2));
  test::WriteWholeFile(in + "/hang.ra", TestCodecFile("hang", 3));
  test::WriteWholeFile(in + "/z.ra", TestCodecFile("", 4));
  const std::string report = dir + "/report.jsonl";
  const std::string outFile = dir + "/batch.out";
  ::setenv("TONVERT_TEST_CODEC_FAULTS", "1", 1);
  platform::Process* batch =
      platform::ProcessStart({"/bin/sh", "-c",
                              "exec " + Quote(test::BinDir() + "tonvert-cli") + " batch --jobs 4 --report " +
                                  Quote(report) + " " + Quote(in) + " >" + Quote(outFile)});
  ::unsetenv("TONVERT_TEST_CODEC_FAULTS");
  ASSERT_NE(batch, nullptr);
  // Once the others have ended, the conversion left is the one that hangs.
  std::vector<int> children;
  for (int wait = 0; wait < 10000; ++wait) {
    children = ChildrenOf(platform::ProcessId(batch));
    if (children.size() == 1 && std::filesystem::exists(in + "/a.wav") && std::filesystem::exists(in + "/z.wav")) break;
    platform::SleepMilliseconds(1);
  }
  ASSERT_EQ(children.size(), 1u);
  ::kill(children[0], SIGKILL);
  EXPECT_EQ(WaitForEnd(batch), 1);

  const std::vector<std::string> lines = Lines(test::ReadWholeFile(outFile));
  ASSERT_EQ(lines.size(), 5u) << test::ReadWholeFile(outFile);
  EXPECT_EQ(lines[0], in + "/a.ra -> " + in + "/a.wav: written");
  EXPECT_EQ(lines[1], in + "/crash.ra: failed: convert ended with status " + std::to_string(128 + SIGABRT));
  EXPECT_EQ(lines[2], in + "/hang.ra: failed: convert ended with status " + std::to_string(128 + SIGKILL));
  EXPECT_EQ(lines[3], in + "/z.ra -> " + in + "/z.wav: written");
  EXPECT_EQ(lines[4], "4 files: 2 written, 0 damaged, 2 failed");
  EXPECT_EQ(test::ReadWholeFile(in + "/a.wav"), ConvertAlone(in + "/a.ra", "original"));
  EXPECT_EQ(test::ReadWholeFile(in + "/z.wav"), ConvertAlone(in + "/z.ra", "original"));
  EXPECT_FALSE(std::filesystem::exists(in + "/crash.wav"));
  EXPECT_FALSE(std::filesystem::exists(in + "/hang.wav"));

  const std::vector<std::string> records = Lines(test::ReadWholeFile(report));
  ASSERT_EQ(records.size(), 4u);
  int failed = 0;
  for (const std::string& line : records) {
    cli::OutcomeRecord record;
    ASSERT_TRUE(cli::ParseOutcomeRecord(line, record)) << line;
    const bool faulty = record.source == in + "/crash.ra" || record.source == in + "/hang.ra";
    EXPECT_EQ(record.status, faulty ? cli::OutcomeStatus::Failed : cli::OutcomeStatus::Written) << line;
    failed += faulty ? 1 : 0;
  }
  EXPECT_EQ(failed, 2);
}

}  // namespace
}  // namespace tonvert
