#pragma once
// Child processes: started from an argument vector (no shell), their standard
// error read through a pipe, interrupted as Ctrl-C would, waited for.

#include <string>
#include <vector>

namespace platform {

struct Process;

// Starts argv[0] (a path) with the arguments argv. The child's standard input
// and output are /dev/null, its standard error goes to a pipe that
// ProcessReadError drains, and it runs in a process group of its own, so that
// a Ctrl-C at the terminal reaches only this process, which decides what the
// child gets. The child gets SIGTERM when this process ends, however it ends,
// so that no child outlives it. Call it from the thread that lives as long as
// the process (the parent-death signal follows the thread). nullptr when the
// child cannot be started.
Process* ProcessStart(const std::vector<std::string>& argv);

// What a copy of this process runs (ProcessFork); its result is the copy's
// exit status.
using ProcessBody = int (*)(void* argument);

// Starts a copy of this process, without a new program, that runs
// body(argument) and ends with its result: what this process has loaded is
// loaded in the copy, and nothing the copy does reaches this process. The
// copy is set up as ProcessStart sets up its children (standard streams,
// process group, the signal when this process ends), and what an exec would
// close, it closes. An exception that leaves body ends the copy as an
// uncaught one ends a program. Only a process with one thread can be copied
// safely: nullptr when this one has more, or when the copy cannot be made.
// This process's output streams are flushed first, so that the copy does not
// write them again.
Process* ProcessFork(ProcessBody body, void* argument);

// Shows argv as this process's command line, where ps and pgrep -f read it,
// so that a copy made by ProcessFork is seen as what it runs. Where the
// system does not allow it, the command line stays as it was.
void ProcessShowArguments(const std::vector<std::string>& argv);

// Waits until one of the processes has written to its standard error or
// ended, or until timeoutMilliseconds have passed (-1: no limit).
void ProcessWaitForAny(const std::vector<Process*>& processes, int timeoutMilliseconds);

// Appends what the child has written to its standard error since the last
// call, without waiting.
void ProcessReadError(Process* process, std::string& text);

// True once the child has ended; exitStatus is then its exit status, or 128
// plus the signal that ended it. Does not wait.
bool ProcessEnded(Process* process, int& exitStatus);

// Sends the child the signal of a Ctrl-C.
void ProcessInterrupt(Process* process);

// Sends the child a signal (SIGTERM, SIGKILL, ...) while it has not been seen ending.
void ProcessSignal(Process* process, int signalNumber);

// The child's process id.
int ProcessId(const Process* process);

// Waits for the child's end (when it has not been seen yet) and releases it.
void ProcessRelease(Process* process);

// The path of the running executable; empty when it cannot be found.
std::string ExecutablePath();

// The processors this process may run on (at least 1).
int ProcessorCount();

}  // namespace platform
