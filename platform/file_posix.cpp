// POSIX file object.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/system_error.h"

namespace platform {

// Files opened for reading go through a buffer: the readers take packet
// headers field by field, a few bytes a call, and a system call for each
// would cost more than the decoding around them.
constexpr size_t kReadBufferBytes = 64 * 1024;

struct File {
  int fd = -1;
  bool failed = false;
  std::unique_ptr<char[]> buffer;  // null for files opened for writing
  int64_t bufferStart = 0;         // the file offset of buffer[0]
  size_t bufferLength = 0;         // bytes of the file held in the buffer
  size_t cursor = 0;               // the next of them to deliver
  int64_t fdPosition = 0;          // where the descriptor is; -1 when unknown
  bool writing = false;
  // A replacement: the new file, and the path it is renamed to on commit.
  std::string temporaryPath;
  std::string destinationPath;
};

namespace {

std::atomic<int> g_openFiles{0};

// Null, with the descriptor closed and ENOMEM kept, when memory runs out.
File* Wrap(int fd, bool reading) {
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
    ::close(fd);
    RecordSystemError(ENOMEM);
    return nullptr;
  }
  ++g_openFiles;
  return file;
}

// Reads until count bytes or the end of the file; false on a device error.
bool ReadDescriptor(int fd, char* out, size_t count, size_t* delivered) {
  *delivered = 0;
  while (*delivered < count) {
    const ssize_t n = ::read(fd, out + *delivered, count - *delivered);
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
    if (::lseek(file->fd, static_cast<off_t>(file->bufferStart), SEEK_SET) != file->bufferStart) return false;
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

// Marks the object failed and keeps the reason; an injected fault stands for
// an I/O error.
template <typename T>
T Failed(File* file, T result, int errorNumber = EIO) {
  file->failed = true;
  RecordSystemError(errorNumber != 0 ? errorNumber : EIO);
  return result;
}

File* RefuseOpen(int fd, int errorNumber) {
  if (fd >= 0) ::close(fd);
  RecordSystemError(errorNumber);
  return nullptr;
}

// -1 for a create that failed, with the reason kept.
int RefuseCreate(int fd, int errorNumber) {
  RefuseOpen(fd, errorNumber);
  return -1;
}

// A name no other writer picks: 64 random bits, created exclusively below.
std::string RandomSuffix() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) text += kHex[(bits >> (4 * i)) & 0xF];
  return text;
}

// A hidden file beside destination: ".NAME.RANDOM.part", permissions as a
// plain create of destination would leave them. -1 when it cannot be made.
int CreateTemporaryBeside(const std::string& destination, const struct stat* existing, std::string& temporaryPath) {
  const size_t slash = destination.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string suffix = RandomSuffix();
    if (suffix.empty()) return RefuseCreate(-1, errno);
    temporaryPath = folder + "." + name + "." + suffix + ".part";
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return RefuseCreate(-1, errno);
    // A plain create of an existing file keeps its permissions.
    if (existing != nullptr && ::fchmod(fd, existing->st_mode & 0777) != 0) {
      const int reason = errno;
      ::unlink(temporaryPath.c_str());
      return RefuseCreate(fd, reason);
    }
    return fd;
  }
  return RefuseCreate(-1, EEXIST);
}

// Closes the descriptor of a file opened for writing; false when the OS
// reports a failure (delayed write errors show up here).
bool CloseWritten(File* file) {
  const bool faulted = ShouldFail(FaultKind::Close);
  const bool closed = ::close(file->fd) == 0;
  if (!closed) RecordSystemError(errno);
  if (faulted) RecordSystemError(EIO);
  file->fd = -1;
  return closed && !faulted;
}

void Release(File* file) {
  delete file;
  --g_openFiles;
}

}  // namespace

File* FileOpenRead(const char* path) {
  // Opened without blocking, so that a FIFO without a writer cannot hold the
  // caller; anything but a regular file is then refused.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return RefuseOpen(fd, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) return RefuseOpen(fd, errno);
  if (S_ISDIR(st.st_mode)) return RefuseOpen(fd, EISDIR);
  if (!S_ISREG(st.st_mode)) return RefuseOpen(fd, ENOTSUP);  // a FIFO, a socket or a device
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return RefuseOpen(fd, errno);
  // Readers share the file; a program that holds it exclusively keeps it.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return RefuseOpen(fd, EWOULDBLOCK);
  return Wrap(fd, true);
}

File* FileCreate(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return RefuseOpen(fd, errno);
  return Wrap(fd, false);
}

File* FileCreateReplacing(const char* path) {
  struct stat st;
  const bool exists = ::stat(path, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return RefuseOpen(-1, EISDIR);
    // A device or a pipe has nothing to keep: written as it is.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return RefuseOpen(fd, errno);
    return Wrap(fd, false);
  }
  std::string destination = path;
  if (exists) {
    // Through a symbolic link the file it points to is replaced, as a plain
    // create would write into it.
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr) return RefuseOpen(-1, errno);
    destination = resolved;
  }
  std::string temporaryPath;
  const int fd = CreateTemporaryBeside(destination, exists ? &st : nullptr, temporaryPath);
  if (fd < 0) return nullptr;
  File* file = Wrap(fd, false);
  if (file == nullptr) {
    ::unlink(temporaryPath.c_str());
    return nullptr;
  }
  file->temporaryPath = std::move(temporaryPath);
  file->destinationPath = std::move(destination);
  return file;
}

FileStatus FileRead(File* file, void* buffer, size_t count, size_t* delivered) {
  *delivered = 0;
  if (ShouldFail(FaultKind::Read)) return Failed(file, FileStatus::Error);
  char* out = static_cast<char*>(buffer);
  if (file->buffer != nullptr) {
    if (ReadBuffered(file, out, count, delivered) != FileStatus::Ok) return Failed(file, FileStatus::Error, errno);
    return FileStatus::Ok;
  }
  if (!ReadDescriptor(file->fd, out, count, delivered)) return Failed(file, FileStatus::Error, errno);
  return FileStatus::Ok;
}

bool FileWrite(File* file, const void* buffer, size_t count) {
  if (ShouldFail(FaultKind::Write)) return Failed(file, false);
  const char* in = static_cast<const char*>(buffer);
  size_t written = 0;
  while (written < count) {
    const ssize_t n = ::write(file->fd, in + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file->fdPosition = -1;
      return Failed(file, false, n < 0 ? errno : ENOSPC);
    }
    written += static_cast<size_t>(n);
  }
  if (file->fdPosition >= 0) file->fdPosition += static_cast<int64_t>(count);
  return true;
}

bool FileSeek(File* file, int64_t offset, SeekOrigin origin) {
  if (ShouldFail(FaultKind::Seek)) return Failed(file, false);
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = FilePosition(file);
  if (origin == SeekOrigin::End) {
    base = ::lseek(file->fd, 0, SEEK_END);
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
  if (::lseek(file->fd, static_cast<off_t>(target), SEEK_SET) != target) {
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
  // Counted, not asked: a pipe or a device has a position in what was
  // written to it too.
  if (file->writing) return file->fdPosition;
  const off_t pos = ::lseek(file->fd, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t FileLength(File* file) {
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileClose(File* file) {
  if (file == nullptr) return true;
  bool closed = true;
  if (file->writing) {
    closed = CloseWritten(file);
  } else {
    ::close(file->fd);  // also drops the advisory lock
  }
  if (!file->temporaryPath.empty()) ::unlink(file->temporaryPath.c_str());
  Release(file);
  return closed;
}

bool FileCommit(File* file) {
  if (file->temporaryPath.empty()) return FileClose(file);
  // On the disk before the rename, so that a crash leaves the old file or the
  // whole new one, never an empty one.
  bool done = !file->failed;
  if (done && ::fsync(file->fd) != 0) {
    RecordSystemError(errno);
    done = false;
  }
  done = CloseWritten(file) && done;
  if (done && ::rename(file->temporaryPath.c_str(), file->destinationPath.c_str()) != 0) {
    RecordSystemError(errno);
    done = false;
  }
  if (!done) ::unlink(file->temporaryPath.c_str());
  Release(file);
  return done;
}

bool FileIsRegular(File* file) {
  struct stat st;
  return ::fstat(file->fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool FileHasFailed(File* file) { return file != nullptr && file->failed; }

int OpenFileCount() { return g_openFiles; }

bool SameFile(const char* pathA, const char* pathB) {
  struct stat a, b;
  if (::stat(pathA, &a) != 0 || ::stat(pathB, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

PathKind KindOfPath(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return PathKind::None;
  if (S_ISREG(st.st_mode)) return PathKind::RegularFile;
  return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

}  // namespace platform
