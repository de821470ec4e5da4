#include "platform/standard_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <cstdlib>
#include <string>

#include "platform/syscalls.h"

namespace platform {
namespace {

// Linux names an open file, an unlinked one too, by its descriptor.
std::string PathOfDescriptor(int fd) { return "/dev/fd/" + std::to_string(fd); }

// A new file in `folder` that has no name: O_TMPFILE, or, where the file
// system has none, a unique name unlinked at once. -1 with errno set.
int CreateUnnamedFile(const char* folder) {
  const int fd = sys::openat(AT_FDCWD, folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string pattern = std::string(folder) + "/.tonvert-stdin-XXXXXX";
  const int named = mkostemp(pattern.data(), O_CLOEXEC);
  if (named < 0) return -1;
  sys::unlinkat(AT_FDCWD, pattern.c_str(), 0);
  return named;
}

bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = sys::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

SpoolResult OpenStandardInputAsFile(const char* folder, StandardInputFile& file) {
  file = StandardInputFile{};
  struct stat status {};
  if (sys::fstatat(STDIN_FILENO, "", &status, AT_EMPTY_PATH) == 0 && S_ISREG(status.st_mode)) {
    file.path = PathOfDescriptor(STDIN_FILENO);
    return SpoolResult::Ready;
  }
  if (::isatty(STDIN_FILENO) == 1) return SpoolResult::Terminal;
  const char* variable = std::getenv("TMPDIR");
  file.folder = folder != nullptr ? folder : variable != nullptr && variable[0] != '\0' ? variable : "/tmp";
  const int spool = CreateUnnamedFile(file.folder.c_str());
  if (spool < 0) {
    file.systemError = errno;
    return SpoolResult::SpoolFailed;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = sys::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;
    if (got < 0 || !WriteAll(spool, buffer, static_cast<size_t>(got))) {
      file.systemError = errno;
      const SpoolResult result = got < 0 ? SpoolResult::ReadFailed : SpoolResult::SpoolFailed;
      sys::close(spool);
      return result;
    }
    file.spooled += got;
  }
  // Kept open for the process's life: it is the file's only name.
  file.path = PathOfDescriptor(spool);
  return SpoolResult::Ready;
}

}  // namespace platform
