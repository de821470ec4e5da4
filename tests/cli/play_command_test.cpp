// tonvert-cli play, run as a program on ALSA's file plugin.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/cli/cli_run.h"
#include "tests/support/alsa_capture.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::AlsaCapture;

constexpr size_t kFrame = 20;

using CommandRun = test::CliRun;
using test::Quote;

std::string Cli() { return Quote(test::BinDir() + "tonvert-cli"); }

CommandRun Play(const std::string& arguments) { return test::RunCli("play " + arguments); }

// 16-bit mono at 8000 Hz for ra32test.so: 40 bytes of PCM per frame.
std::string Audio(size_t frames) { return test::RandomBytes(frames * kFrame, 31); }

std::string Source(const std::string& audio) {
  test::RaHeader header;
  header.flavor = 3;
  return test::WriteFixture("in.ra", test::RaFile(header, audio));
}

TEST(PlayCommand, PlaysTheFileOnTheNamedPcm) {
  AlsaCapture capture;
  const std::string audio = Audio(1210);
  const std::string source = Source(audio);
  const CommandRun run = Play("--device capture " + Quote(source));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "Playing " + source + " on capture\n");
  const std::string whole = test::TestModuleOutput16Mono(audio, kFrame);
  const std::string played = capture.Captured();
  EXPECT_TRUE(played == whole) << "played " << played.size() << " of " << whole.size() << " bytes";
}

// The message names the device, the reason and how to choose another; no
// line says it plays on a device that did not open.
TEST(PlayCommand, APcmThatCannotBeOpenedIsNamedWithHowToChooseAnother) {
  AlsaCapture capture;
  const std::string source = Source(Audio(10));
  const std::string hint = "; choose another with --device ('tonvert-cli devices' lists them)\n";
  const CommandRun run = Play("--device tonvert_no_such_pcm " + Quote(source));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tonvert-cli: Error opening output device: cannot open the device \"tonvert_no_such_pcm\": "
            "No such file or directory" +
                hint);
  EXPECT_EQ(run.out, "");
  // Without a sound card or a configured PCM, "default" does not open.
  test::WriteWholeFile(capture.configPath(), "");
  const CommandRun noDevice = Play(Quote(source));
  EXPECT_EQ(noDevice.status, 1);
  EXPECT_EQ(noDevice.err.rfind("tonvert-cli: Error opening output device: cannot open the device \"default\": ", 0), 0u)
      << noDevice.err;
  EXPECT_NE(noDevice.err.find(hint), std::string::npos) << noDevice.err;
}

// The PCMs that the ALSA configuration shows are listed, one a line.
TEST(DevicesCommand, ListsThePlaybackPcmsAlsaKnows) {
  AlsaCapture capture;
  test::WriteWholeFile(capture.configPath(),
                       "pcm.tonvert_listed {\n"
                       "  type null\n"
                       "  hint { show on description \"Listed for\nthe test\" }\n"
                       "}\n"
                       "pcm.tonvert_unlisted { type null }\n");
  std::string out;
  EXPECT_EQ(test::RunCommand(Cli() + " devices", &out), 0);
  EXPECT_EQ(out, std::string("tonvert_listed") + std::string(10, ' ') + " Listed for, the test\n");
  test::WriteWholeFile(capture.configPath(), "");
  const std::string errFile = test::ScratchDir() + "/stderr";
  EXPECT_EQ(test::RunCommand(Cli() + " devices 2>" + Quote(errFile), &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(test::ReadWholeFile(errFile), "tonvert-cli: ALSA knows no playback device\n");
}

TEST(PlayCommand, UsageErrorsExitWith2) {
  const std::string source = Quote(Source(Audio(10)));
  for (const std::string& arguments :
       {std::string(), std::string("--device"), "--device '' " + source, "--bogus " + source, "--mode mono " + source,
        source + " " + source, "--eq 1k=60 " + source, "--eq 1k=101 --mode cd " + source}) {
    const CommandRun run = Play(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("tonvert-cli play: "), std::string::npos) << arguments;
  }
  const CommandRun help = Play("--help");
  EXPECT_EQ(help.status, 0);
}

// Reads what is in the pipe now; false at its end (no writer left).
bool ReadSome(int fd, std::string& into) {
  pollfd watch{fd, POLLIN, 0};
  if (poll(&watch, 1, 100) <= 0) return true;
  char buffer[16384];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<size_t>(n));
  return n != 0;
}

// Ctrl-C while the device holds buffers: the job stops, and the buffers
// already handed to the device still reach it whole. The device is a pipe
// that the test reads slowly, so that playback lasts far longer than the stop
// takes.
TEST(PlayCommand, InterruptStopsAndTheQueuedBuffersStillPlay) {
  AlsaCapture capture;
  ASSERT_EQ(mkfifo(capture.capturePath().c_str(), 0600), 0);
  // Keeps a reader on the pipe, so that opening it for writing never waits.
  const int pipeEnd = open(capture.capturePath().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(pipeEnd, 0);

  const std::string audio = Audio(100000);  // 250 seconds
  const std::string errFile = test::ScratchDir() + "/stderr";
  FILE* shell = popen(("echo $$; exec " + Cli() + " play --device capture " + Quote(Source(audio)) + " 2>" +
                       Quote(errFile) + " </dev/null")
                          .c_str(),
                      "r");
  ASSERT_NE(shell, nullptr);
  int pid = 0;
  ASSERT_EQ(fscanf(shell, "%d", &pid), 1);

  std::string played;
  for (int wait = 0; played.empty() && wait < 2000; ++wait) {
    if (!ReadSome(pipeEnd, played)) usleep(10000);  // the player has not opened the pipe yet
  }
  ASSERT_FALSE(played.empty());
  kill(pid, SIGINT);
  // Slowly, about 320 kB a second: the whole file would take 25 seconds.
  while (ReadSome(pipeEnd, played)) usleep(50000);
  const int status = pclose(shell);
  close(pipeEnd);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(test::ReadWholeFile(errFile), "tonvert-cli: stopped\n");
  const std::string whole = test::TestModuleOutput16Mono(audio, kFrame);
  EXPECT_LT(played.size(), whole.size() / 4);
  EXPECT_EQ(played.size() % 4000, 0u);  // whole buffers only
  EXPECT_TRUE(played == whole.substr(0, played.size()));
}

}  // namespace
}  // namespace tonvert
