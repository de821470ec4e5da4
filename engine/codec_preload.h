#pragma once
// Codec modules loaded ahead of the jobs that use them, for a process whose
// copies run the jobs (a batch's conversions).

namespace tonvert {

// Loads every module of the codec folder (and with it the libraries the
// modules use, whose start-up work then runs once, here) and keeps them
// loaded for the life of the process. A copy of the process made afterwards
// binds its codec without loading anything. Modules come from the codec
// folder only, as for a job; one that does not load is left to the job,
// which says why. Does nothing after the first call.
void KeepCodecModulesLoaded();

}  // namespace tonvert
