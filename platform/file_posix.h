#pragma once
// The POSIX file object as its two halves share it: plain files
// (file_posix.cpp) and the replacements a job writes (replacement_posix.cpp).

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file.h"

namespace platform {

struct File {
  int fd = -1;
  bool failed = false;
  int lastErrno = 0;               // the OS's reason for the latest failure on this object
  std::unique_ptr<char[]> buffer;  // null for files opened for writing
  int64_t bufferStart = 0;         // the file offset of buffer[0]
  size_t bufferLength = 0;         // bytes of the file held in the buffer
  size_t cursor = 0;               // the next of them to deliver
  int64_t fdPosition = 0;          // where the descriptor is; -1 when unknown
  bool writing = false;
  // A replacement: the folder it is made in, the new file's name there and
  // the name it takes on commit. Names, not paths, so that a path past
  // PATH_MAX and a folder renamed meanwhile do not matter.
  int folderFd = -1;
  std::string temporaryName;
  std::string destinationName;
  bool replacesFile = false;    // a regular file was at the destination at the start
  bool mayReplace = true;       // false: the commit refuses a file that is there by then
  bool awaitingReader = false;  // a FIFO, opened once a reader comes
  int64_t writtenBackTo = 0;    // a replacement's bytes before this are on their way to the disk
};

namespace posix {

// A file object for an open descriptor; null, with the descriptor closed and
// ENOMEM in *reason (when given), when memory runs out. fd may be -1 for a
// FIFO not opened yet.
File* Wrap(int fd, bool reading, int* reason);
// nullptr, with fd (when open) closed and errorNumber in *reason (when given).
File* RefuseOpen(int fd, int errorNumber, int* reason);
// The same for calls that give a descriptor (-1) or a flag (false).
int RefuseDescriptor(int fd, int errorNumber, int* reason);
bool Refuse(int errorNumber, int* reason);
// Keeps the OS's reason on the object (an I/O error where there is none).
void KeepReason(File* file, int errorNumber);
// Closes a written descriptor; false, with the reason kept on the object,
// when the OS or the fault seam reports it failed.
bool CloseWritten(File* file);
void Release(File* file);
// Removes a replacement that was not committed.
void DiscardReplacement(File* file);
// What a file of that mode is.
PathKind KindOfMode(mode_t mode);
// A folder opened to create, rename and flush in (`flags` added: O_NOFOLLOW
// to refuse a link); -1 with errno set. A folder that may be written but not
// read is still written into.
int OpenFolder(int base, const char* folder, int flags = 0);
// The folder `folderBelow` names under root (see platform/below_root.h),
// opened as OpenFolder opens it; with `make`, the missing ones made first.
// -1 with the reason in *reason, and for a link in the way its path in *link.
int OpenFolderBelow(const char* root, const std::string& folderBelow, bool make, int* reason, std::string* link);
// The folder part of a relative path ("" for none) and its last name.
void SplitBelow(const std::string& below, std::string& folder, std::string& name);

}  // namespace posix
}  // namespace platform
