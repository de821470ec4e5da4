#pragma once
// Threads: start a detached thread that runs one procedure and ends by itself.

namespace platform {

using ThreadProcedure = void (*)(void* argument);

// Starts the thread at normal priority with the default stack size; false when
// it cannot be started.
bool ThreadStart(ThreadProcedure procedure, void* argument);

// Lets other threads run for about `milliseconds` (used by waits that poll).
void SleepMilliseconds(int milliseconds);

}  // namespace platform
