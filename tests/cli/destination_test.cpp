// Where convert and batch write, run as programs: destinations that are not
// regular files, stops, concurrent writers, litter of killed runs, long names.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::CliRun;
using test::Quote;

// 16-bit mono at 8000 Hz for ra32test.so: 2 bytes of PCM a source byte.
std::string RaOf(size_t audioBytes) {
  test::RaHeader header;
  header.codecName = "test";
  return test::RaFile(header, test::RandomBytes(audioBytes, 9));
}

std::string Cli() { return Quote(test::BinDir() + "tonvert-cli"); }

// Runs a shell script; its standard output.
std::string Shell(const std::string& script) {
  std::string out;
  test::RunCommand("sh -c " + Quote(script), &out);
  return out;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits in the script until the job's temporary in `folder` holds more than
// 4 KB, so that a signal lands in the middle of the job.
std::string UntilWriting(const std::string& folder) {
  return "until find " + Quote(folder) + " -name '.tonvert-*.part' -size +4k | grep -q .; do sleep 0.001; done; ";
}

struct Destination {
  const char* name;
  std::function<std::string(const std::string& folder)> make;  // the path, made
  int status;
  const char* err;  // a part of standard error ("" for none)
};

// Only a regular file, a FIFO or a character device takes a WAV; a block
// device or a socket is refused with a clear line and stays as it was.
TEST(Destinations, WhatIsNoFileIsWrittenAsAStreamOrRefused) {
  const std::string source = test::WriteFixture("in.ra", RaOf(4000));
  const std::vector<Destination> cases = {
      {"block device",
       [](const std::string& folder) {
         const std::string path = folder + "/disk.wav";
         return ::mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0 ? path : std::string();
       },
       1, "not a file, a FIFO or a character device; a WAV file is not written over a block device or a socket"},
      {"socket",
       [](const std::string& folder) {
         const std::string path = folder + "/socket.wav";
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound ? path : std::string();
       },
       1, "not a file, a FIFO or a character device"},
      {"character device", [](const std::string&) { return std::string("/dev/null"); }, 0, ""},
  };
  for (const Destination& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make(test::ScratchDir());
    if (path.empty()) {
      std::printf("%s: cannot be made here\n", c.name);
      continue;
    }
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    for (const char* force : {"", "-f "}) {
      const CliRun run = test::RunCli(std::string("convert ") + force + "-o " + Quote(path) + " " + Quote(source));
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      if (c.status == 0) {
        EXPECT_EQ(run.out, "Wrote " + path + "\n");
      }
    }
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
  }
}

// A FIFO takes the WAV as a stream that sox reads to the end; without a
// reader the job waits at the open, and the first Ctrl-C ends that wait at
// once, for convert and for a batch and its children alike.
TEST(Destinations, FifoIsStreamedAndAStopEndsTheWaitForItsReader) {
  const std::string source = test::WriteFixture("in.ra", RaOf(4000));
  const std::string folder = test::ScratchDir();
  const std::string fifo = folder + "/in.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = Shell("sox -t wav " + Quote(fifo) + " -t raw - 2>/dev/null | wc -c & " + Cli() +
                                  " convert -q -o " + Quote(fifo) + " " + Quote(source) + "; wait");
  EXPECT_EQ(bytes, "8000\n");  // 4000 samples of 16 bits
  // Standard output as a pipe, named through /dev/stdout, whose link names
  // no file.
  EXPECT_EQ(Shell("cd " + Quote(folder) + " && " + Cli() + " convert -q -o /dev/stdout " + Quote(source) +
                  " | sox -t wav - -t raw - 2>/dev/null | wc -c"),
            "8000\n");
  EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"in.wav"});  // nothing but the FIFO

  struct Stop {
    const char* name;
    std::string command;
    const char* err;  // what the stopped program says
  };
  for (const Stop& stop : {Stop{"convert", "convert -o " + Quote(fifo) + " " + Quote(source), "stopped; "},
                           Stop{"batch", "batch --dest " + Quote(folder) + " " + Quote(source), "in.ra: stopped; "}}) {
    SCOPED_TRACE(stop.name);
    const auto start = std::chrono::steady_clock::now();
    // The stop is sent once the conversion's worker runs (its Ctrl-C
    // handler is in place by then); a job that would not stop is killed
    // after 10 s, so that the test ends.
    const std::string converting = "pgrep -f " + Quote("[t]onvert-cli convert.*" + fifo);
    const std::string out =
        Shell(Cli() + " " + stop.command + " >" + Quote(folder + "/out") + " 2>&1 & pid=$!; " +
              "(sleep 10; kill -KILL $pid) >/dev/null 2>&1 & " + "for i in $(seq 1000); do c=$(" + converting +
              ") && " + "[ $(ls /proc/$c/task | wc -l) -ge 2 ] && break; sleep 0.01; done; " +
              "kill -INT $pid; wait $pid; echo $?; sleep 0.1; " + converting + " || true");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(out, "1\n");  // stopped, and no child left behind
    EXPECT_LT(seconds, 5.0);
    const std::string said = test::ReadWholeFile(folder + "/out");
    EXPECT_NE(said.find(stop.err + fifo + " left as it was"), std::string::npos) << said;
    struct stat st;
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

// Of 20 conversions started at once to one new name without --force,
// exactly one writes and the others say that it exists; with --force each
// replaces the last, and a whole WAV is left in the end.
TEST(Destinations, ConcurrentWritersToOneNewName) {
  const std::string source = test::WriteFixture("in.ra", RaOf(200000));
  struct Race {
    const char* force;
    size_t wrote;
  };
  for (const Race race : {Race{"", 1}, Race{"-f ", 20}}) {
    SCOPED_TRACE(race.force);
    const std::string folder = test::ScratchDir();
    const std::string output = folder + "/out.wav";
    const std::string out = Shell("for i in $(seq 20); do " + Cli() + " convert " + race.force + "-o " + Quote(output) +
                                  " " + Quote(source) + " 2>&1 & done; wait");
    EXPECT_EQ(Count(out, "Wrote " + output + "\n"), race.wrote) << out;
    EXPECT_EQ(Count(out, output + " exists already; give --force (-f) to replace it\n"), 20 - race.wrote) << out;
    EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"out.wav"});
    const std::string wav = test::ReadWholeFile(output);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(test::Le32At(wav, 40), 400000u);
  }
}

// Two batches over one folder write each WAV once between them: what one
// wrote the other reports as existing, never as written again.
TEST(Destinations, TwoBatchesOverOneFolderWriteEachFileOnce) {
  const std::string folder = test::ScratchDir();
  constexpr int kFiles = 20;
  for (int i = 0; i < kFiles; ++i) test::WriteWholeFile(folder + "/f" + std::to_string(i) + ".ra", RaOf(40000));
  const std::string batch = Cli() + " batch " + Quote(folder);
  const std::string out = Shell(batch + " & " + batch + " & wait");
  EXPECT_EQ(Count(out, ": written"), size_t{kFiles}) << out;
  EXPECT_EQ(Count(out, "exists already"), size_t{kFiles}) << out;
  for (int i = 0; i < kFiles; ++i) {
    const std::string wav = test::ReadWholeFile(folder + "/f" + std::to_string(i) + ".wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(test::Le32At(wav, 40), 80000u);
  }
  EXPECT_EQ(test::FolderEntries(folder).size(), size_t{2 * kFiles});
}

// A killed run leaves its temporary; the next run that writes into that
// folder removes it.
TEST(Destinations, LitterOfAKilledRunIsRemovedByTheNextRun) {
  const std::string source = test::WriteFixture("long.ra", RaOf(8000000));
  const std::string small = test::WriteFixture("small.ra", RaOf(400));
  const std::string folder = test::ScratchDir();
  Shell(Cli() + " convert -o " + Quote(folder + "/long.wav") + " " + Quote(source) + " 2>/dev/null & pid=$!; " +
        UntilWriting(folder) + "kill -KILL $pid; wait $pid");
  std::vector<std::string> left = test::FolderEntries(folder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".tonvert-", 0), 0u) << left[0];
  EXPECT_EQ(test::RunCli("convert -o " + Quote(folder + "/small.wav") + " " + Quote(small)).status, 0);
  EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"small.wav"});
}

// A stop of a conversion that replaces a file (--force) leaves that file as
// it was and says so; nothing else is left beside it.
TEST(Destinations, StopWithForceLeavesTheOldFile) {
  const std::string source = test::WriteFixture("long.ra", RaOf(8000000));
  const std::string folder = test::ScratchDir();
  const std::string output = folder + "/long.wav";
  const std::string old = "RIFF\x04\0\0\0WAVE";
  test::WriteWholeFile(output, old);
  const std::string err = folder + "-stderr";
  const std::string status =
      Shell(Cli() + " convert -f -o " + Quote(output) + " " + Quote(source) + " 2>" + Quote(err) + " & pid=$!; " +
            UntilWriting(folder) + "kill -INT $pid; wait $pid; echo $?");
  EXPECT_EQ(status, "1\n");
  EXPECT_EQ(test::ReadWholeFile(err), "tonvert-cli: stopped; " + output + " left as it was\n");
  EXPECT_TRUE(test::ReadWholeFile(output) == old);
  EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"long.wav"});
}

// Every name the folder takes is written, the longest included; a longer
// one is refused naming the limit.
TEST(Destinations, LongNamesAreWrittenUpToTheLimit) {
  const std::string source = test::WriteFixture("in.ra", RaOf(400));
  const std::string folder = test::ScratchDir();
  std::string threeByteScript;
  for (int i = 0; i < 83; ++i) threeByteScript += "\xe3\x81\x82";
  for (const std::string& name : {std::string(251, 'a') + ".wav", threeByteScript + ".wav"}) {
    const std::string path = folder + "/" + name;
    const CliRun run = test::RunCli("convert -o " + Quote(path) + " " + Quote(source));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Wrote " + path + "\n");
  }
  const std::string tooLong = folder + "/" + std::string(252, 'b') + ".wav";
  const CliRun run = test::RunCli("convert -o " + Quote(tooLong) + " " + Quote(source));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tonvert-cli: cannot create " + tooLong +
                         ": the name is 256 bytes long, longer than the 255 bytes the folder takes\n");
}

}  // namespace
}  // namespace tonvert
