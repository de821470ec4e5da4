#pragma once
// The file object: the only way the rest of the program touches files.
//
// Contract:
// - FileOpenRead opens an existing regular file for reading, at once: a
//   FIFO, a device or a folder is refused without waiting on it. Where the
//   OS offers an advisory lock, the file holds a shared lock while it is
//   open: readers do not exclude each other, a program holding the file
//   exclusively does. nullptr when it cannot be opened (missing, not a
//   regular file, no permission, locked exclusively). Reads never wait for
//   data: a file that only looks regular (/proc/kmsg) fails its read.
// - FileCreate creates a file for writing, or truncates an existing one.
//   nullptr when it cannot be created.
// - FileOpenAppending opens a file for appending (O_APPEND), made when it
//   does not exist: each write the OS takes whole lands at the end of the
//   file, after what other writers of the same file appended, never among
//   them (FileWrite goes on after a short write, which a full disk makes,
//   with a write of its own). nullptr when it cannot be opened.
// - FileCreateReplacing opens what a job writes in place of path, so that
//   path keeps what it holds until the new file is complete. Where path is a
//   regular file (through symbolic links: their target) or does not exist
//   yet, the object is a new file in the same folder, ".tonvert-<16 hex>.part",
//   created exclusively with the permissions, owner and group of the file it
//   replaces where the process may set them (otherwise 0666 less the umask),
//   and locked while it is open; FileCommit puts it in place of path,
//   FileClose removes it. Temporaries of that pattern that no job holds
//   locked (left by a run that was killed) are removed from the folder on the
//   way, unless the caller passes LitterRule::Leave (a batch's child, whose
//   batch removed them once for all its files). With
//   ReplaceRule::KeepExisting an existing file at path refuses the create,
//   and one that appears meanwhile the commit (EEXIST). A FIFO is
//   opened by FileAwaitReader, a character device (a terminal) at once; both
//   are written as they are. A folder (EISDIR), a block device or a socket
//   (ENOTSUP) is refused. nullptr when it cannot be created.
// - FileAwaitReader opens a FIFO of FileCreateReplacing once a reader has
//   opened it, looking at `stop` as it waits; false when stop was set first
//   or the open failed. True at once for any other file.
// - FileRead delivers up to count bytes; *delivered is 0 at the end of the
//   file. A device error is reported as FileStatus::Error, distinct from the
//   end of the file.
// - FileWrite writes all count bytes or reports failure (a short write on a
//   full disk is a failure).
// - FileSeek succeeds only when the position it lands on is the one asked for.
// - FileClose releases the object; closing nullptr does nothing. False when
//   the OS reports the close as failed (a delayed write error). A replacement
//   that was not committed is removed.
// - FileCommit ends a file of FileCreateReplacing: flushes it to the disk,
//   closes it, renames it over its destination and flushes the folder, so
//   that the new name survives a power cut. False when any of these fails;
//   when the failure came before the rename the new file is removed and the
//   destination is as it was, when the folder's flush failed the complete
//   file is in place but may not survive a crash. The object is released in
//   every case.
// - FileHasFailed is true once a read error, a failed seek or a failed write
//   happened on the object: callers that do not test every seek still learn
//   that the file did not read as it should.
// - The OS's reason (errno) for a failure stays with the object that failed:
//   FileLastErrno gives the latest, 0 while none failed. The calls that
//   leave no object (an open or create refused, a close or commit, which
//   release it) give it in *reason, when a reason is asked for.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

struct File;

enum class FileStatus { Ok, Error };
enum class SeekOrigin { Begin, Current, End };

File* FileOpenRead(const char* path, int* reason = nullptr);
File* FileCreate(const char* path, int* reason = nullptr);
File* FileOpenAppending(const char* path, int* reason = nullptr);
enum class ReplaceRule { Replace, KeepExisting };
// Whether a create reads its folder for the temporaries of killed runs.
enum class LitterRule { Remove, Leave };
File* FileCreateReplacing(const char* path, ReplaceRule rule = ReplaceRule::Replace, int* reason = nullptr,
                          LitterRule litter = LitterRule::Remove);
bool FileAwaitReader(File* file, const std::atomic<bool>& stop);
FileStatus FileRead(File* file, void* buffer, size_t count, size_t* delivered);
bool FileWrite(File* file, const void* buffer, size_t count);
bool FileSeek(File* file, int64_t offset, SeekOrigin origin);
int64_t FilePosition(File* file);  // -1 on failure
int64_t FileLength(File* file);    // -1 on failure
// False for a device or a pipe, which have no length and cannot be patched.
bool FileIsRegular(File* file);
bool FileClose(File* file, int* reason = nullptr);
bool FileCommit(File* file, int* reason = nullptr);
bool FileHasFailed(File* file);
int FileLastErrno(File* file);
// True when the object replaces a regular file that was at its destination
// when it was created.
bool FileReplacesExisting(File* file);

// Removes from `folder` the temporaries of FileCreateReplacing's pattern
// that no job holds locked, as a create there does on its way: for a run
// that visits a folder and writes nothing into it. (Below a root:
// RemoveLeftTemporariesBelow, platform/below_root.h.)
void RemoveLeftTemporaries(const char* folder);

// The longest file name the folder of path takes (255 where it cannot be asked).
long LongestNameAt(const char* path);

// File objects open in this process (for tests that check nothing is left open).
int OpenFileCount();

// True when both paths name the same existing file (same device and inode).
bool SameFile(const char* pathA, const char* pathB);

// What a path names, following symbolic links: nothing (or a link to
// nothing), a regular file, a folder, a FIFO, a character device (a
// terminal, /dev/null), or something else (a block device, a socket).
enum class PathKind { None, RegularFile, Folder, Pipe, CharacterDevice, Other };
PathKind KindOfPath(const char* path);

}  // namespace platform
