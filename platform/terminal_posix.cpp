#include <signal.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {
namespace {

void (*volatile g_interruptHandler)() = nullptr;

void OnSignal(int) {
  if (g_interruptHandler != nullptr) g_interruptHandler();
}

}  // namespace

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void OnFirstInterrupt(void (*handler)()) {
  g_interruptHandler = handler;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;  // the next Ctrl-C has its usual effect
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace platform
