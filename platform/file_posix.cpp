// POSIX file object.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/file.h"
#include "platform/file_posix.h"
#include "platform/syscalls.h"

namespace platform {

// Files opened for reading go through a buffer: the readers take packet
// headers field by field, a few bytes a call, and a system call for each
// would cost more than the decoding around them.
constexpr size_t kReadBufferBytes = 64 * 1024;

namespace {

std::atomic<int> g_openFiles{0};

}  // namespace

namespace posix {

File* Wrap(int fd, bool reading, int* reason) {
  File* file = new (std::nothrow) File;
  if (file != nullptr) {
    file->fd = fd;
    file->writing = !reading;
  }
  if (file != nullptr && reading) {
    file->buffer.reset(new (std::nothrow) char[kReadBufferBytes]);
    if (file->buffer == nullptr) {
      delete file;
      file = nullptr;
    }
  }
  if (file == nullptr) {
    sys::close(fd);
    if (reason != nullptr) *reason = ENOMEM;
    return nullptr;
  }
  ++g_openFiles;
  return file;
}

File* RefuseOpen(int fd, int errorNumber, int* reason) {
  if (fd >= 0) sys::close(fd);
  if (reason != nullptr) *reason = errorNumber;
  return nullptr;
}

int RefuseDescriptor(int fd, int errorNumber, int* reason) {
  RefuseOpen(fd, errorNumber, reason);
  return -1;
}

bool Refuse(int errorNumber, int* reason) {
  if (reason != nullptr) *reason = errorNumber;
  return false;
}

void KeepReason(File* file, int errorNumber) { file->lastErrno = errorNumber != 0 ? errorNumber : EIO; }

bool CloseWritten(File* file) {
  if (file->fd < 0) return true;  // a FIFO that no reader opened
  const bool closed = sys::close(file->fd) == 0;
  if (!closed) KeepReason(file, errno);
  file->fd = -1;
  return closed;
}

PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::RegularFile;
  if (S_ISDIR(mode)) return PathKind::Folder;
  if (S_ISFIFO(mode)) return PathKind::Pipe;
  return S_ISCHR(mode) ? PathKind::CharacterDevice : PathKind::Other;
}

void Release(File* file) {
  if (file->folderFd >= 0) sys::close(file->folderFd);
  delete file;
  --g_openFiles;
}

}  // namespace posix

namespace {

using posix::RefuseOpen;

// Reads until count bytes or the end of the file; false on a device error.
bool ReadDescriptor(int fd, char* out, size_t count, size_t* delivered) {
  *delivered = 0;
  while (*delivered < count) {
    const ssize_t n = sys::read(fd, out + *delivered, count - *delivered);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    *delivered += static_cast<size_t>(n);
  }
  return true;
}

// Reads at the buffered file's position into out, past the buffer; the
// buffer is empty. False on a device error.
bool ReadAtPosition(File* file, char* out, size_t count, size_t* delivered) {
  *delivered = 0;
  if (file->fdPosition != file->bufferStart) {
    if (sys::lseek(file->fd, static_cast<off_t>(file->bufferStart), SEEK_SET) != file->bufferStart) return false;
    file->fdPosition = file->bufferStart;
  }
  if (!ReadDescriptor(file->fd, out, count, delivered)) {
    file->fdPosition = -1;
    return false;
  }
  file->fdPosition += static_cast<int64_t>(*delivered);
  return true;
}

FileStatus ReadBuffered(File* file, char* out, size_t count, size_t* delivered) {
  while (*delivered < count) {
    if (file->cursor == file->bufferLength) {
      file->bufferStart += static_cast<int64_t>(file->bufferLength);
      file->bufferLength = file->cursor = 0;
      size_t n = 0;
      const size_t wanted = count - *delivered;
      if (wanted >= kReadBufferBytes) {  // large reads go straight to the caller
        if (!ReadAtPosition(file, out + *delivered, wanted, &n)) return FileStatus::Error;
        *delivered += n;
        file->bufferStart += static_cast<int64_t>(n);
        break;
      }
      if (!ReadAtPosition(file, file->buffer.get(), kReadBufferBytes, &n)) return FileStatus::Error;
      if (n == 0) break;  // the end of the file
      file->bufferLength = n;
    }
    const size_t take = std::min(count - *delivered, file->bufferLength - file->cursor);
    std::memcpy(out + *delivered, file->buffer.get() + file->cursor, take);
    file->cursor += take;
    *delivered += take;
  }
  return FileStatus::Ok;
}

// Marks the object failed and keeps the reason; a failure without one
// stands for an I/O error.
template <typename T>
T Failed(File* file, T result, int errorNumber = EIO) {
  file->failed = true;
  posix::KeepReason(file, errorNumber);
  return result;
}

}  // namespace

File* FileOpenRead(const char* path, int* reason) {
  // Opened without blocking, so that a FIFO without a writer cannot hold the
  // caller; anything but a regular file is then refused. The descriptor
  // stays non-blocking: a file that only looks regular and waits for data
  // (/proc/kmsg) fails its read instead of holding the job.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return RefuseOpen(fd, errno, reason);
  struct stat st;
  if (::fstat(fd, &st) != 0) return RefuseOpen(fd, errno, reason);
  if (S_ISDIR(st.st_mode)) return RefuseOpen(fd, EISDIR, reason);
  if (!S_ISREG(st.st_mode)) return RefuseOpen(fd, ENOTSUP, reason);  // a FIFO, a socket or a device
  // Readers share the file; a program that holds it exclusively keeps it.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return RefuseOpen(fd, EWOULDBLOCK, reason);
  return posix::Wrap(fd, true, reason);
}

File* FileCreate(const char* path, int* reason) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return RefuseOpen(fd, errno, reason);
  return posix::Wrap(fd, false, reason);
}

File* FileOpenAppending(const char* path, int* reason) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return RefuseOpen(fd, errno, reason);
  return posix::Wrap(fd, false, reason);
}

FileStatus FileRead(File* file, void* buffer, size_t count, size_t* delivered) {
  *delivered = 0;
  // Only a file opened for reading has a read buffer, and is read.
  if (file->buffer == nullptr) return Failed(file, FileStatus::Error, EBADF);
  if (ReadBuffered(file, static_cast<char*>(buffer), count, delivered) != FileStatus::Ok) {
    return Failed(file, FileStatus::Error, errno);
  }
  return FileStatus::Ok;
}

// A replacement is flushed to the disk before it takes its name: its pages
// are sent on their way as they are written, a run of them at a time, so
// that the flush at the end waits for the last run only, not for the whole
// file. A hint: the flush reports what fails.
namespace {

constexpr int64_t kWriteBehindBytes = int64_t{8} << 20;

void StartWriteBehind(File* file) {
  if (file->temporaryName.empty() || file->fdPosition < file->writtenBackTo + kWriteBehindBytes) return;
  sys::writeBack(file->fd, static_cast<off_t>(file->writtenBackTo),
                 static_cast<off_t>(file->fdPosition - file->writtenBackTo));
  file->writtenBackTo = file->fdPosition;
}

}  // namespace

bool FileWrite(File* file, const void* buffer, size_t count) {
  const char* in = static_cast<const char*>(buffer);
  size_t written = 0;
  while (written < count) {
    const ssize_t n = sys::write(file->fd, in + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file->fdPosition = -1;
      return Failed(file, false, n < 0 ? errno : ENOSPC);
    }
    written += static_cast<size_t>(n);
  }
  if (file->fdPosition >= 0) file->fdPosition += static_cast<int64_t>(count);
  StartWriteBehind(file);
  return true;
}

bool FileSeek(File* file, int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = FilePosition(file);
  if (origin == SeekOrigin::End) {
    base = sys::lseek(file->fd, 0, SEEK_END);
    file->fdPosition = base;
  }
  if (base < 0 || (offset > 0 && base > INT64_MAX - offset)) return Failed(file, false);
  const int64_t target = base + offset;
  if (target < 0) return Failed(file, false);
  const bool buffered = file->buffer != nullptr;
  if (buffered && target >= file->bufferStart && target <= file->bufferStart + int64_t(file->bufferLength)) {
    file->cursor = static_cast<size_t>(target - file->bufferStart);
    return true;
  }
  if (sys::lseek(file->fd, static_cast<off_t>(target), SEEK_SET) != target) {
    file->fdPosition = -1;
    return Failed(file, false);
  }
  file->fdPosition = target;
  file->bufferStart = target;
  file->bufferLength = file->cursor = 0;
  return true;
}

int64_t FilePosition(File* file) {
  if (file->buffer != nullptr) return file->bufferStart + static_cast<int64_t>(file->cursor);
  // A file opened for writing: counted, not asked, as a pipe or a device
  // has a position in what was written to it too.
  return file->fdPosition;
}

int64_t FileLength(File* file) {
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileClose(File* file, int* reason) {
  if (file == nullptr) return true;
  bool closed = true;
  if (file->writing) {
    closed = posix::CloseWritten(file);
  } else {
    sys::close(file->fd);  // also drops the advisory lock
  }
  if (!closed && reason != nullptr) *reason = file->lastErrno;
  posix::DiscardReplacement(file);
  posix::Release(file);
  return closed;
}

bool FileIsRegular(File* file) {
  struct stat st;
  return ::fstat(file->fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool FileHasFailed(File* file) { return file != nullptr && file->failed; }

int FileLastErrno(File* file) { return file != nullptr ? file->lastErrno : 0; }

int OpenFileCount() { return g_openFiles; }

bool SameFile(const char* pathA, const char* pathB) {
  struct stat a, b;
  if (::stat(pathA, &a) != 0 || ::stat(pathB, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

PathKind KindOfPath(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return PathKind::None;
  return posix::KindOfMode(st.st_mode);
}

}  // namespace platform
