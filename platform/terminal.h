#pragma once
// The command line's view of its terminal: whether standard error is one, and
// the handler of the signals that ask a job to stop.

namespace platform {

bool StandardErrorIsTerminal();

// Calls `handler` (which may only set an atomic flag) on the first Ctrl-C
// (SIGINT), SIGTERM or SIGHUP: a request to stop that the program answers
// with a clean end. Any of them a second time ends the program as usual.
void OnFirstInterrupt(void (*handler)());

}  // namespace platform
