#include <signal.h>
#include <unistd.h>

#include <cstddef>

#include "platform/terminal.h"

namespace platform {
namespace {

// The signals a user, a service manager or a closed terminal sends to stop.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void (*volatile g_interruptHandler)() = nullptr;
volatile sig_atomic_t g_handled[sizeof kStopSignals / sizeof kStopSignals[0]] = {};

void OnSignal(int) {
  // The next stop signal of any kind has its usual effect.
  for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
    if (g_handled[i]) ::signal(kStopSignals[i], SIG_DFL);
  }
  if (g_interruptHandler != nullptr) g_interruptHandler();
}

}  // namespace

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void OnFirstInterrupt(void (*handler)()) {
  g_interruptHandler = handler;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int stopSignal : kStopSignals) sigaddset(&action.sa_mask, stopSignal);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i) {
    // A hangup ignored from the start (nohup) stays ignored.
    struct sigaction before {};
    ::sigaction(kStopSignals[i], nullptr, &before);
    if (kStopSignals[i] == SIGHUP && before.sa_handler == SIG_IGN) continue;
    g_handled[i] = 1;
    ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

}  // namespace platform
