#pragma once
// The command line's view of its terminal: whether standard error is one, and
// a Ctrl-C handler.

namespace platform {

bool StandardErrorIsTerminal();

// Calls `handler` (which may only set an atomic flag) on the first Ctrl-C;
// a second Ctrl-C ends the program as usual.
void OnFirstInterrupt(void (*handler)());

}  // namespace platform
