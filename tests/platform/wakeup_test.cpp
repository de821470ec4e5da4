// The wake-up call the command line sleeps on: given by other threads and by
// a signal handler, none lost between a look and the next wait.
#include "platform/wakeup.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

namespace {

platform::Wakeup* g_handlerWakeup = nullptr;

void GiveFromHandler(int) { platform::WakeupGive(g_handlerWakeup); }

TEST(Wakeup, CallsGivenBeforeAWaitAreKeptOneForEachWait) {
  platform::Wakeup* wakeup = platform::WakeupCreate();
  ASSERT_NE(wakeup, nullptr);
  EXPECT_FALSE(platform::WakeupWaitFor(wakeup, 0));
  platform::WakeupGive(wakeup);
  platform::WakeupGive(wakeup);
  EXPECT_TRUE(platform::WakeupWaitFor(wakeup, 0));
  platform::WakeupWait(wakeup);
  EXPECT_FALSE(platform::WakeupWaitFor(wakeup, 10));
  platform::WakeupDestroy(wakeup);
}

TEST(Wakeup, AnotherThreadOrASignalHandlerEndsTheWait) {
  platform::Wakeup* wakeup = platform::WakeupCreate();
  ASSERT_NE(wakeup, nullptr);
  std::thread giver([wakeup] { platform::WakeupGive(wakeup); });
  platform::WakeupWait(wakeup);
  giver.join();

  g_handlerWakeup = wakeup;
  struct sigaction action {
  }, before{};
  action.sa_handler = GiveFromHandler;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  ASSERT_EQ(raise(SIGUSR1), 0);
  platform::WakeupWait(wakeup);
  sigaction(SIGUSR1, &before, nullptr);
  platform::WakeupDestroy(wakeup);
}

}  // namespace
