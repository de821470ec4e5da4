// POSIX child processes.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/process.h"

extern char** environ;

namespace platform {

struct Process {
  pid_t pid = -1;
  int errorPipe = -1;  // read end; -1 once the child has closed its end
  bool ended = false;
  int exitStatus = 0;
};

namespace {

void CloseErrorPipe(Process* process) {
  if (process->errorPipe >= 0) ::close(process->errorPipe);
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

  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  // Its own process group; the usual reaction to SIGINT, whatever this
  // process has set.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipeEnds[1]);
  if (failed != 0) {
    ::close(pipeEnds[0]);
    return nullptr;
  }
  Process* process = new (std::nothrow) Process;
  if (process == nullptr) {
    // Without a handle nobody could stop it: stop it now.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(pipeEnds[0]);
    return nullptr;
  }
  process->pid = pid;
  process->errorPipe = pipeEnds[0];
  ::fcntl(process->errorPipe, F_SETFL, O_NONBLOCK);
  return process;
}

void ProcessWaitForAny(const std::vector<Process*>& processes, int timeoutMilliseconds) {
  std::vector<pollfd> watched;
  for (Process* process : processes) {
    if (process != nullptr && process->errorPipe >= 0) watched.push_back(pollfd{process->errorPipe, POLLIN, 0});
  }
  // A child whose pipe is closed can only be seen ending by looking.
  for (Process* process : processes) {
    if (process != nullptr && process->errorPipe < 0 && !process->ended && timeoutMilliseconds > 20) {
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
    const ssize_t n = ::read(process->errorPipe, buffer, sizeof buffer);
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

void ProcessInterrupt(Process* process) {
  if (process != nullptr && !process->ended) ::kill(process->pid, SIGINT);
}

void ProcessRelease(Process* process) {
  if (process == nullptr) return;
  Reap(process, 0);
  CloseErrorPipe(process);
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
