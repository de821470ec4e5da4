/*
 * Polls the busy flag in 5 ms sleeps and adds up the sleeps, not measured time, against the bound.
 */
#include "tests/support/job_wait.h"

#include "core/conversion_state.h"
#include "platform/thread.h"

namespace tonvert::test {

bool WaitForJobEnd(int boundMilliseconds) {
  constexpr int kStep = 5;
  for (int waited = 0; State().busy.load(std::memory_order_acquire); waited += kStep) {
    if (waited >= boundMilliseconds) return false;
    platform::SleepMilliseconds(kStep);
  }
  return true;
}

}  // namespace tonvert::test
