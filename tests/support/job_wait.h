#pragma once
// Waiting for a conversion job in tests: polls State().busy, with a bound so
// that a job that never ends fails its test instead of hanging it.

namespace tonvert::test {

// True once busy has fallen; false when it is still set after the bound.
bool WaitForJobEnd(int boundMilliseconds = 60000);

}  // namespace tonvert::test
