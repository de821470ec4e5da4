// POSIX file object.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "platform/fault_injection.h"
#include "platform/file.h"

namespace platform {

struct File {
  int fd;
  bool failed;
};

namespace {

std::atomic<int> g_openFiles{0};

File* Wrap(int fd) {
  File* file = new (std::nothrow) File{fd, false};
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  ++g_openFiles;
  return file;
}

template <typename T>
T Failed(File* file, T result) {
  file->failed = true;
  return result;
}

}  // namespace

File* FileOpenRead(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Not shared while open: an exclusive advisory lock, as far as the OS offers one.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return nullptr;
  }
  return Wrap(fd);
}

File* FileCreate(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return Wrap(fd);
}

FileStatus FileRead(File* file, void* buffer, size_t count, size_t* delivered) {
  *delivered = 0;
  if (ShouldFail(FaultKind::Read)) return Failed(file, FileStatus::Error);
  char* out = static_cast<char*>(buffer);
  while (*delivered < count) {
    const ssize_t n = ::read(file->fd, out + *delivered, count - *delivered);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(file, FileStatus::Error);
    }
    if (n == 0) break;
    *delivered += static_cast<size_t>(n);
  }
  return FileStatus::Ok;
}

bool FileWrite(File* file, const void* buffer, size_t count) {
  if (ShouldFail(FaultKind::Write)) return Failed(file, false);
  const char* in = static_cast<const char*>(buffer);
  size_t written = 0;
  while (written < count) {
    const ssize_t n = ::write(file->fd, in + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(file, false);
    }
    if (n == 0) return Failed(file, false);
    written += static_cast<size_t>(n);
  }
  return true;
}

bool FileSeek(File* file, int64_t offset, SeekOrigin origin) {
  if (ShouldFail(FaultKind::Seek)) return Failed(file, false);
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  int64_t target = offset;
  if (origin != SeekOrigin::Begin) {
    const off_t base = ::lseek(file->fd, 0, whence);
    if (base < 0) return Failed(file, false);
    target = static_cast<int64_t>(base) + offset;
  }
  if (target < 0 || ::lseek(file->fd, static_cast<off_t>(target), SEEK_SET) != target) return Failed(file, false);
  return true;
}

int64_t FilePosition(File* file) {
  const off_t pos = ::lseek(file->fd, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t FileLength(File* file) {
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void FileClose(File* file) {
  if (file == nullptr) return;
  ::close(file->fd);  // also drops the advisory lock
  delete file;
  --g_openFiles;
}

bool FileHasFailed(File* file) { return file != nullptr && file->failed; }

int OpenFileCount() { return g_openFiles; }

bool SameFile(const char* pathA, const char* pathB) {
  struct stat a, b;
  if (::stat(pathA, &a) != 0 || ::stat(pathB, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace platform
