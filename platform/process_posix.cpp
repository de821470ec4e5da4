// POSIX child processes.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/prctl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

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

// In a new child, before it runs anything else: what ProcessStart's and
// ProcessFork's children get alike. Returns 0, or the errno of the step
// that failed.
int SetUpChild(pid_t parent, int errorPipe) {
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
      ::dup2(errorPipe, STDERR_FILENO) < 0) {
    return errno;
  }
  if (input > STDERR_FILENO) ::close(input);
  if (output > STDERR_FILENO) ::close(output);
  return 0;
}

// The threads of this process; 0 when they cannot be counted.
int ThreadCount() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
  ::closedir(tasks);
  return count;
}

// A copy runs on without an exec: it closes what an exec would, so that it
// holds no pipe, handle or file of its parent's (the other children's pipes,
// an open report).
void CloseWhatExecCloses() {
  std::vector<int> closing;
  if (DIR* open = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(open);
    while (const dirent* entry = ::readdir(open)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd > STDERR_FILENO && fd != own && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0) closing.push_back(fd);
    }
    ::closedir(open);
  }
  for (int fd : closing) ::close(fd);
}

// An exception that would leave the body ends the copy here (std::terminate),
// never in the parent's frames below it.
int RunBody(ProcessBody body, void* argument) noexcept { return body(argument); }

// The parent's record of a child it has just started.
Process* Adopt(pid_t pid, int errorPipe) {
  Process* process = new (std::nothrow) Process;
  if (process == nullptr) {
    // Without a handle nobody could stop it: stop it now.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    sys::close(errorPipe);
    return nullptr;
  }
  process->pid = pid;
  // The child is not reaped yet, so its id cannot name another process here;
  // the handle is closed on exec.
  process->endHandle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  process->errorPipe = errorPipe;
  ::fcntl(process->errorPipe, F_SETFL, O_NONBLOCK);
  return process;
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
    const int setUpError = SetUpChild(parent, pipeEnds[1]);
    if (setUpError == 0) ::execve(arguments[0], arguments.data(), environ);
    const int error = setUpError != 0 ? setUpError : errno;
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
  if (n > 0) {
    // Not started: it ends by its own _exit.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    sys::close(pipeEnds[0]);
    return nullptr;
  }
  return Adopt(pid, pipeEnds[0]);
}

Process* ProcessFork(ProcessBody body, void* argument) {
  // Another thread may hold a lock (the allocator's, stdio's) that the copy
  // would find taken forever.
  if (ThreadCount() != 1) return nullptr;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return nullptr;
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (SetUpChild(parent, pipeEnds[1]) != 0) ::_exit(127);
    CloseWhatExecCloses();
    const int status = RunBody(body, argument);
    std::fflush(stdout);
    std::fflush(stderr);
    // Not exit(): the handlers and destructors of this process's statics
    // belong to the parent.
    ::_exit(status);
  }
  sys::close(pipeEnds[1]);
  if (pid < 0) {
    sys::close(pipeEnds[0]);
    return nullptr;
  }
  return Adopt(pid, pipeEnds[0]);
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

void ProcessShowArguments(const std::vector<std::string>& argv) {
  // The command line is the memory between two addresses the kernel keeps;
  // the other addresses of the same record are handed back as they are.
  std::ifstream statFile("/proc/self/stat");
  std::string stat;
  if (!std::getline(statFile, stat) || stat.rfind(')') == std::string::npos) return;
  std::istringstream fields(stat.substr(stat.rfind(')') + 1));
  std::vector<unsigned long long> field(3, 0);  // numbered from 1; the state is the third
  for (std::string word; fields >> word;) field.push_back(std::strtoull(word.c_str(), nullptr, 10));
  if (field.size() <= 51) return;
  std::string text;
  for (const std::string& argument : argv) text.append(argument).push_back('\0');
  if (text.empty()) return;
  // Read by the kernel whenever the command line is asked for: it stays.
  static char* shown = nullptr;
  char* area = new (std::nothrow) char[text.size()];
  if (area == nullptr) return;
  std::copy(text.begin(), text.end(), area);
  prctl_mm_map map{};
  map.start_code = field[26];
  map.end_code = field[27];
  map.start_stack = field[28];
  map.start_data = field[45];
  map.end_data = field[46];
  map.start_brk = field[47];
  map.brk = static_cast<unsigned long long>(::syscall(SYS_brk, 0));
  map.arg_start = reinterpret_cast<uintptr_t>(area);
  map.arg_end = map.arg_start + text.size();
  map.env_start = field[50];
  map.env_end = field[51];
  map.exe_fd = static_cast<uint32_t>(-1);  // the executable stays
  if (::prctl(PR_SET_MM, PR_SET_MM_MAP, reinterpret_cast<unsigned long>(&map), sizeof map, 0) != 0) {
    delete[] area;
    return;
  }
  delete[] shown;
  shown = area;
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
