#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/process.h"
#include "platform/thread.h"

namespace {

struct EndCase {
  const char* name;
  const char* script;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ProcessEndTest : public ::testing::TestWithParam<EndCase> {};

// A wait without limit returns at the child's end, not before it: at most one
// wake for its standard error closing, then one for its end, however long it
// runs after closing it.
TEST_P(ProcessEndTest, WaitWithoutLimitWakesAtTheEnd) {
  platform::Process* child = platform::ProcessStart({"/bin/sh", "-c", GetParam().script});
  ASSERT_NE(child, nullptr);
  std::string text;
  int status = -1;
  bool ended = false;
  for (int wake = 0; wake < 2 && !ended; ++wake) {
    platform::ProcessWaitForAny({child}, -1);
    platform::ProcessReadError(child, text);
    ended = platform::ProcessEnded(child, status);
  }
  EXPECT_TRUE(ended);
  if (ended) {
    EXPECT_EQ(status, 3);
  }
  platform::ProcessRelease(child);
}

INSTANTIATE_TEST_SUITE_P(Children, ProcessEndTest,
                         ::testing::Values(EndCase{"ClosesItsErrorFirst", "exec 2>&-; sleep 0.3; exit 3"},
                                           EndCase{"EndsWithItsErrorOpen", "sleep 0.1; exit 3"}),
                         [](const auto& test) { return std::string(test.param.name); });

// Waits for the child's end; its standard error in text.
int EndOf(platform::Process* child, std::string& text) {
  int status = -1;
  while (!platform::ProcessEnded(child, status)) {
    platform::ProcessWaitForAny({child}, -1);
    platform::ProcessReadError(child, text);
  }
  platform::ProcessReadError(child, text);
  platform::ProcessRelease(child);
  return status;
}

struct Descriptors {
  int closedOnExec;
  int inherited;
};

// Tells on its standard error which of the parent's descriptors it still
// holds, and changes a variable the parent keeps.
int g_changedByCopy = 0;
int TellDescriptors(void* argument) {
  const Descriptors& fds = *static_cast<const Descriptors*>(argument);
  g_changedByCopy = 1;
  std::fprintf(stderr, "cloexec %s, inherited %s, stdout %s\n",
               ::fcntl(fds.closedOnExec, F_GETFD) < 0 ? "closed" : "open",
               ::fcntl(fds.inherited, F_GETFD) < 0 ? "closed" : "open",
               ::write(STDOUT_FILENO, "x", 1) == 1 ? "writable" : "closed");
  return 7;
}

// A copy runs its body with the parent's memory as it was and ends with the
// body's result; it holds what an exec would leave it, and what it changes
// stays its own.
TEST(ProcessFork, TheCopyRunsItsBodyWithWhatAnExecWouldLeaveIt) {
  Descriptors fds{::open("/dev/null", O_RDONLY | O_CLOEXEC), ::open("/dev/null", O_RDONLY)};
  ASSERT_GE(fds.closedOnExec, 0);
  ASSERT_GE(fds.inherited, 0);
  platform::Process* copy = platform::ProcessFork(TellDescriptors, &fds);
  ASSERT_NE(copy, nullptr);
  std::string text;
  EXPECT_EQ(EndOf(copy, text), 7);
  EXPECT_EQ(text, "cloexec closed, inherited open, stdout writable\n");
  EXPECT_EQ(g_changedByCopy, 0);
  ::close(fds.closedOnExec);
  ::close(fds.inherited);
}

// Tells its command line on its standard error, after it has shown another.
int ShowAndTellCommandLine(void*) {
  platform::ProcessShowArguments({"/usr/bin/tonvert-cli", "convert", "-o", "a b.wav", "--", "a b.ra"});
  std::FILE* file = std::fopen("/proc/self/cmdline", "rb");
  if (file == nullptr) return 1;
  char buffer[256];
  const size_t length = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  std::fwrite(buffer, 1, length, stderr);
  return 0;
}

// What ps and pgrep -f show of a copy is the command it was given to show.
TEST(ProcessFork, TheCopyShowsTheCommandLineItIsGiven) {
  platform::Process* copy = platform::ProcessFork(ShowAndTellCommandLine, nullptr);
  ASSERT_NE(copy, nullptr);
  std::string text;
  EXPECT_EQ(EndOf(copy, text), 0);
  EXPECT_EQ(text, std::string("/usr/bin/tonvert-cli\0convert\0-o\0a b.wav\0--\0a b.ra\0", 50));
}

int Throw(void*) { throw std::runtime_error("not caught"); }

// An exception ends the copy as an uncaught one ends a program; it never
// unwinds into the parent's frames.
TEST(ProcessFork, AnExceptionEndsTheCopyOnly) {
  platform::Process* copy = platform::ProcessFork(Throw, nullptr);
  ASSERT_NE(copy, nullptr);
  std::string text;
  EXPECT_EQ(EndOf(copy, text), 128 + SIGABRT);
}

int Nothing(void*) { return 0; }

void WaitForRelease(void* argument) {
  auto& release = *static_cast<std::atomic<bool>*>(argument);
  while (!release.load()) platform::SleepMilliseconds(1);
}

// With a second thread, which may hold a lock the copy would need, no copy
// is made.
TEST(ProcessFork, NoCopyOfAProcessWithMoreThanOneThread) {
  std::atomic<bool> release{false};
  platform::Thread* thread = platform::ThreadStartJoinable(WaitForRelease, &release);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(platform::ProcessFork(Nothing, nullptr), nullptr);
  release = true;
  platform::ThreadJoin(thread);
}

}  // namespace
