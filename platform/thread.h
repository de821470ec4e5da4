#pragma once
// Threads: a detached thread that runs one procedure and ends by itself, or a
// thread that its starter waits for.

namespace platform {

using ThreadProcedure = void (*)(void* argument);

// Starts the thread at normal priority with the default stack size; false when
// it cannot be started.
bool ThreadStart(ThreadProcedure procedure, void* argument);

struct Thread;

// Starts a thread that must be waited for with ThreadJoin; nullptr when it
// cannot be started.
Thread* ThreadStartJoinable(ThreadProcedure procedure, void* argument);

// Waits until the thread's procedure has returned and releases the handle.
void ThreadJoin(Thread* thread);

// Lets other threads run for about `milliseconds` (used by waits that poll).
void SleepMilliseconds(int milliseconds);

}  // namespace platform
