#pragma once
// A test seam: make the n-th call of one kind of platform operation fail.
// Counting is off (no failure) unless a test arms it. Every operation of the
// platform layer asks ShouldFail with its kind before it calls the OS.

#include <cstdint>

namespace platform {

enum class FaultKind : int {
  Read,
  Write,
  Seek,
  LibraryLoad,
  SymbolLookup,
  ThreadStart,
  Device,
  Close,
  Rename,      // putting a finished file in place of its destination
  FolderSync,  // flushing a folder after a rename or a removal
  Count_,
};

// Arms the seam: counting of every kind restarts at 0 and the call number `n`
// (1-based) of `kind` fails. With n = 0 the calls are only counted.
void ArmFault(FaultKind kind, uint64_t n);
void DisarmFaults();
// Number of calls of `kind` seen since the last ArmFault/DisarmFaults.
uint64_t FaultCallCount(FaultKind kind);
// Called by the platform layer before each operation of that kind.
bool ShouldFail(FaultKind kind);

}  // namespace platform
