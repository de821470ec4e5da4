#pragma once
// Makes the n-th call of one kind of platform operation fail, by putting
// counting functions in the platform's table of system calls and around
// the wave output backend. Nothing fails (and nothing is counted) unless a
// test arms it; disarming puts the real functions back.

#include <cstdint>

namespace platform {

enum class FaultKind : int {
  Read,
  Write,
  Seek,
  LibraryLoad,
  SymbolLookup,
  ThreadStart,
  Device,      // a count of the devices, an open, a write or a drain of the wave output backend
  Close,       // closing a file opened for writing
  Rename,      // putting a finished file in place of its destination
  FolderSync,  // flushing a folder after a rename or a removal
  OpenAt,      // opening a folder or creating a file relative to a folder
  MakeFolder,  // making a folder relative to a folder
  Status,      // looking at a name in a folder (fstatat)
  Count_,
};

// Arms the seam: counting of every kind restarts at 0 and the call number `n`
// (1-based) of `kind` fails. With n = 0 the calls are only counted. Not
// while a device is open.
void ArmFault(FaultKind kind, uint64_t n);
void DisarmFaults();
// Number of calls of `kind` seen since the last ArmFault/DisarmFaults.
uint64_t FaultCallCount(FaultKind kind);

}  // namespace platform
