#pragma once
// A wake-up call: one thread waits for it, other threads or a signal handler
// give it. Each call given ends one wait; calls given while nobody waits are
// kept, so that none is lost between a look and the next wait.

namespace platform {

struct Wakeup;

// nullptr when the system has none to give.
Wakeup* WakeupCreate();
void WakeupDestroy(Wakeup* wakeup);

// Async-signal-safe: a signal handler may call it.
void WakeupGive(Wakeup* wakeup);

// Returns once a call has been given since the last wait returned.
void WakeupWait(Wakeup* wakeup);

}  // namespace platform
