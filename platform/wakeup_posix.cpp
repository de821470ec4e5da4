/*
 * Builds the wake-up call on a POSIX semaphore whose count is the calls not yet waited for: after
 * two gives, two waits return at once.
 */
#include <errno.h>
#include <semaphore.h>

#include <new>

#include "platform/wakeup.h"

namespace platform {

struct Wakeup {
  sem_t calls;
};

Wakeup* WakeupCreate() {
  auto* wakeup = new (std::nothrow) Wakeup;
  if (wakeup == nullptr) return nullptr;
  if (::sem_init(&wakeup->calls, 0, 0) != 0) {
    delete wakeup;
    return nullptr;
  }
  return wakeup;
}

void WakeupDestroy(Wakeup* wakeup) {
  if (wakeup == nullptr) return;
  ::sem_destroy(&wakeup->calls);
  delete wakeup;
}

// sem_post is on the list of async-signal-safe functions.
void WakeupGive(Wakeup* wakeup) { ::sem_post(&wakeup->calls); }

void WakeupWait(Wakeup* wakeup) {
  // A signal can interrupt the wait with EINTR without any call given, so wait again.
  while (::sem_wait(&wakeup->calls) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
