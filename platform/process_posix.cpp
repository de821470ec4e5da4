// POSIX child processes.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/process.h"
#include "platform/syscalls.h"

extern char** environ;

namespace platform {

struct Process {
  pid_t pid = -1;
  int errorPipe = -1;  // read end; -1 once the child has closed its end
  int endHandle = -1;  // a pidfd, readable once the child has ended; -1 where the kernel has none
  bool ended = false;
  int exitStatus = 0;
};

namespace {

void CloseErrorPipe(Process* process) {
  if (process->errorPipe >= 0) sys::close(process->errorPipe);
  process->errorPipe = -1;
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 1;
}

// waitpid without EINTR; `options` 0 waits, WNOHANG does not.
bool Reap(Process* process, int options) {
  if (process->ended) return true;
  int waitStatus = 0;
  pid_t result;
  do {
    result = ::waitpid(process->pid, &waitStatus, options);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return false;
  process->ended = true;
  process->exitStatus = result == process->pid ? StatusOf(waitStatus) : 1;
  return true;
}

}  // namespace

Process* ProcessStart(const std::vector<std::string>& argv) {
  if (argv.empty()) return nullptr;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return nullptr;
  // The child reports a failed exec through this pipe; a successful one closes it.
  int execEnds[2];
  if (::pipe2(execEnds, O_CLOEXEC) != 0) {
    sys::close(pipeEnds[0]);
    sys::close(pipeEnds[1]);
    return nullptr;
  }

  // Everything the child needs is made before the fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child stops, as a SIGTERM stops it, when this process ends for any
    // reason (kill -9 included); when this process has ended already, at once.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    // A process group of its own, so that a Ctrl-C at the terminal reaches
    // only this process, which decides what the child gets.
    ::setpgid(0, 0);
    for (int stopSignal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(stopSignal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = ::open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(pipeEnds[1], STDERR_FILENO) < 0) {
      const int error = errno;
      (void)!sys::write(execEnds[1], &error, sizeof error);
      ::_exit(127);
    }
    ::execve(arguments[0], arguments.data(), environ);
    const int error = errno;
    (void)!sys::write(execEnds[1], &error, sizeof error);
    ::_exit(127);
  }
  sys::close(pipeEnds[1]);
  sys::close(execEnds[1]);
  if (pid < 0) {
    sys::close(pipeEnds[0]);
    sys::close(execEnds[0]);
    return nullptr;
  }
  int execError = 0;
  ssize_t n;
  do {
    n = sys::read(execEnds[0], &execError, sizeof execError);
  } while (n < 0 && errno == EINTR);
  sys::close(execEnds[0]);
  Process* process = n > 0 ? nullptr : new (std::nothrow) Process;
  if (process == nullptr) {
    // Not started, or without a handle nobody could stop it: stop it now.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    sys::close(pipeEnds[0]);
    return nullptr;
  }
  process->pid = pid;
  // The child is not reaped yet, so its id cannot name another process here;
  // the handle is closed on exec.
  process->endHandle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  process->errorPipe = pipeEnds[0];
  ::fcntl(process->errorPipe, F_SETFL, O_NONBLOCK);
  return process;
}

void ProcessWaitForAny(const std::vector<Process*>& processes, int timeoutMilliseconds) {
  std::vector<pollfd> watched;
  for (Process* process : processes) {
    if (process != nullptr && process->errorPipe >= 0) watched.push_back(pollfd{process->errorPipe, POLLIN, 0});
  }
  // A child's end wakes the wait through its pidfd; without one, a child
  // whose pipe is closed can only be seen ending by looking.
  for (Process* process : processes) {
    if (process == nullptr || process->ended) continue;
    if (process->endHandle >= 0) {
      watched.push_back(pollfd{process->endHandle, POLLIN, 0});
    } else if (process->errorPipe < 0 && timeoutMilliseconds > 20) {
      timeoutMilliseconds = 20;
    }
  }
  if (watched.empty()) {
    if (timeoutMilliseconds > 0) ::poll(nullptr, 0, timeoutMilliseconds);
    return;
  }
  ::poll(watched.data(), watched.size(), timeoutMilliseconds);  // EINTR: the caller looks again
}

void ProcessReadError(Process* process, std::string& text) {
  if (process == nullptr) return;
  char buffer[4096];
  while (process->errorPipe >= 0) {
    const ssize_t n = sys::read(process->errorPipe, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      CloseErrorPipe(process);  // the child has closed its end: it is ending
    } else if (errno != EINTR) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) CloseErrorPipe(process);
      return;
    }
  }
}

bool ProcessEnded(Process* process, int& exitStatus) {
  if (process == nullptr || !Reap(process, WNOHANG)) return false;
  exitStatus = process->exitStatus;
  return true;
}

void ProcessInterrupt(Process* process) { ProcessSignal(process, SIGINT); }

void ProcessSignal(Process* process, int signalNumber) {
  if (process != nullptr && !process->ended) ::kill(process->pid, signalNumber);
}

int ProcessId(const Process* process) { return process != nullptr ? process->pid : -1; }

void ProcessRelease(Process* process) {
  if (process == nullptr) return;
  Reap(process, 0);
  CloseErrorPipe(process);
  if (process->endHandle >= 0) sys::close(process->endHandle);
  delete process;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

int ProcessorCount() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace platform
