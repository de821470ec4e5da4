// POSIX replacements: the file a job writes beside its destination and puts
// in its place when done, and the destinations that are written as they are
// (a FIFO, a character device).
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/below_root.h"
#include "platform/file.h"
#include "platform/file_posix.h"
#include "platform/syscalls.h"
#include "platform/thread.h"

namespace platform {
namespace {

using posix::Refuse;
using posix::RefuseOpen;

constexpr char kTemporaryPrefix[] = ".tonvert-";
constexpr char kTemporarySuffix[] = ".part";
constexpr size_t kRandomDigits = 16;
// Symbolic links followed to the file they name, as the OS itself does.
constexpr int kMostLinks = 40;
// How often a FIFO without a reader is tried again; a stop is seen as soon.
constexpr int kReaderPollMilliseconds = 20;
constexpr long kUsualNameLimit = 255;

bool IsHexDigits(const std::string& text, size_t start, size_t count) {
  if (start + count > text.size()) return false;
  for (size_t i = start; i < start + count; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ".tonvert-<16 hex>.part", and ".NAME.<16 hex>.part" of earlier versions,
// whose litter is as much ours.
bool IsTemporaryName(const std::string& name) {
  const std::string prefix = kTemporaryPrefix;
  const std::string suffix = kTemporarySuffix;
  if (name.empty() || name[0] != '.' || !EndsWith(name, suffix)) return false;
  if (name.size() == prefix.size() + kRandomDigits + suffix.size() && name.compare(0, prefix.size(), prefix) == 0) {
    return IsHexDigits(name, prefix.size(), kRandomDigits);
  }
  const size_t minimum = 1 + 1 + 1 + kRandomDigits + suffix.size();  // ".N.<hex>.part"
  if (name.size() < minimum) return false;
  const size_t digits = name.size() - suffix.size() - kRandomDigits;
  return name[digits - 1] == '.' && IsHexDigits(name, digits, kRandomDigits);
}

// A name no other writer picks: 64 random bits, created exclusively below.
std::string RandomTemporaryName() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string name = kTemporaryPrefix;
  for (size_t i = 0; i < kRandomDigits; ++i) name += kHex[(bits >> (4 * i)) & 0xF];
  return name + kTemporarySuffix;
}

// The folder part of a path ("." for none) and its last name.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(1, '.'), path};
  return {slash == 0 ? std::string(1, '/') : path.substr(0, slash), path.substr(slash + 1)};
}

// Flushes the folder's entries to the disk. A folder that cannot be opened
// for it, or a file system that does not flush folders, has nothing to flush.
// False with the reason in *reason (when given).
bool SyncFolder(int folderFd, int* reason = nullptr) {
  if (sys::fsync(folderFd) == 0 || errno == EINVAL || errno == EBADF) return true;
  return Refuse(errno, reason);
}

// The folder and name of the file path leads to: symbolic links are
// followed as a plain create follows them, without realpath, which fails
// once the absolute path passes PATH_MAX. False with the reason in *reason.
bool ResolveDestination(const char* path, int& folderFd, std::string& name, int* reason) {
  PathParts parts = SplitPath(path);
  name = parts.name;
  if (name.empty()) return Refuse(EISDIR, reason);
  folderFd = posix::OpenFolder(AT_FDCWD, parts.folder.c_str());
  if (folderFd < 0) return Refuse(errno, reason);
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st;
    if (sys::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(static_cast<size_t>(st.st_size) + 2);
    const ssize_t n = ::readlinkat(folderFd, name.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) break;
    std::string next(target.data(), static_cast<size_t>(n));
    parts = SplitPath(next);
    name = parts.name;
    if (name.empty()) {
      errno = EISDIR;
      break;
    }
    const int nextFolder =
        next.find('/') == std::string::npos ? sys::dup(folderFd) : posix::OpenFolder(folderFd, parts.folder.c_str());
    if (nextFolder < 0) break;
    sys::close(folderFd);
    folderFd = nextFolder;
    if (links == kMostLinks) errno = ELOOP;
  }
  const int cause = errno != 0 ? errno : ELOOP;
  sys::close(folderFd);
  folderFd = -1;
  return Refuse(cause, reason);
}

// Removes the temporaries of runs that ended without removing their own (a
// kill, a power cut): names of our pattern that no running job holds
// locked. The lock is taken before the removal, so that a job that locks
// its new file after this check sees it gone and makes another.
void RemoveLitter(int folderFd, const std::string& own) {
  const int listFd = sys::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* folder = ::fdopendir(listFd);
  if (folder == nullptr) {
    sys::close(listFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name != own && IsTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(folder);
  bool removed = false;
  for (const std::string& name : names) {
    // Only regular files are opened: the open of a device can act on it.
    struct stat named;
    if (sys::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
    const int fd = sys::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      removed = sys::unlinkat(folderFd, name.c_str(), 0) == 0 || removed;
    }
    sys::close(fd);
  }
  if (removed) SyncFolder(folderFd);
}

// The litter of a folder opened for it (nothing when the open failed, -1),
// the folder closed after.
void RemoveLitterIn(int folderFd) {
  if (folderFd < 0) return;
  RemoveLitter(folderFd, "");
  sys::close(folderFd);
}

// The new file beside the destination, locked, with the permissions and
// owners of the file it replaces (`existing`, or null). -1, with the reason
// in *reason, when it cannot be made.
int CreateTemporary(int folderFd, const struct stat* existing, std::string& temporaryName, int* reason) {
  constexpr int kAttempts = 16;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    temporaryName = RandomTemporaryName();
    if (temporaryName.empty()) return posix::RefuseDescriptor(-1, errno, reason);
    const int fd = sys::openat(folderFd, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return posix::RefuseDescriptor(-1, errno, reason);
    // Another run's cleaner may have taken the file between the create and
    // the lock; it is then gone, or about to be, and another name is tried.
    struct stat own, named;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &own) == 0 &&
                      sys::fstatat(folderFd, temporaryName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      own.st_ino == named.st_ino && own.st_dev == named.st_dev;
    if (!held) {
      sys::close(fd);
      continue;
    }
    if (existing != nullptr) {
      // Root keeps a file's owner; anyone may keep its group where they
      // belong to it. Otherwise the new file is the writer's.
      if ((existing->st_uid != own.st_uid || existing->st_gid != own.st_gid) &&
          ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
      }
      // After the owner: a change of owner may clear mode bits.
      if (::fchmod(fd, existing->st_mode & 0777) != 0) {
        const int cause = errno;
        sys::unlinkat(folderFd, temporaryName.c_str(), 0);
        return posix::RefuseDescriptor(fd, cause, reason);
      }
    }
    return fd;
  }
  return posix::RefuseDescriptor(-1, EEXIST, reason);
}

// Opens a device for writing as it is; a device that would hold the open
// (a serial line without carrier) does not.
int OpenDevice(int folderFd, const std::string& name, int openFlags) {
  const int fd = sys::openat(folderFd, name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | openFlags);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    sys::close(fd);
    return -1;
  }
  return fd;
}

// The object of a written file; takes fd and folderFd. Where memory runs
// out, the temporary (when one was made) is removed.
File* WrapWritten(int fd, int folderFd, std::string name, int* reason, const std::string& temporaryName = {}) {
  File* file = posix::Wrap(fd, false, reason);
  if (file == nullptr) {
    if (!temporaryName.empty()) sys::unlinkat(folderFd, temporaryName.c_str(), 0);
    if (folderFd >= 0) sys::close(folderFd);
    return nullptr;
  }
  file->folderFd = folderFd;
  file->destinationName = std::move(name);
  return file;
}

// The finished file under the destination's name. Without leave to replace,
// a file that is there by then stays, and the commit fails with EEXIST:
// of writers racing to one new name exactly one wins. False with the reason
// kept on the object.
bool PutInPlace(File* file) {
  const int dir = file->folderFd;
  const char* from = file->temporaryName.c_str();
  const char* to = file->destinationName.c_str();
  if (file->mayReplace) {
    if (sys::renameat(dir, from, dir, to) == 0) return true;
    posix::KeepReason(file, errno);
    return false;
  }
  if (sys::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    posix::KeepReason(file, errno);
    return false;
  }
  // A file system without the no-replace rename: a hard link fails on an
  // existing name just as well.
  if (sys::linkat(dir, from, dir, to, 0) != 0) {
    posix::KeepReason(file, errno);
    return false;
  }
  sys::unlinkat(dir, from, 0);
  return true;
}

}  // namespace

namespace posix {

int OpenFolder(int base, const char* folder, int flags) {
  const int fd = sys::openat(base, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  if (fd >= 0 || errno != EACCES) return fd;
  return sys::openat(base, folder, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
}

void DiscardReplacement(File* file) {
  if (file->temporaryName.empty()) return;
  if (sys::unlinkat(file->folderFd, file->temporaryName.c_str(), 0) == 0) SyncFolder(file->folderFd);
  file->temporaryName.clear();
}

}  // namespace posix

namespace {

// The flags that open a name in a folder as it is: a name below a root is
// not followed where it is a link; a path as given (AT_FDCWD) is.
int NoFollowIn(int folderFd) { return folderFd == AT_FDCWD ? 0 : O_NOFOLLOW; }

// What is no regular file is written as it is: a path as given (folderFd
// AT_FDCWD) is opened by that path, as /dev/stdout and the links of /proc
// name a pipe only to the kernel. The object takes folderFd.
File* OpenAsItIs(int folderFd, const std::string& name, const struct stat& st, int* reason) {
  int fd = -1;  // a FIFO: opened by FileAwaitReader, where a stop can end the wait
  int refusal = 0;
  if (S_ISCHR(st.st_mode)) {
    fd = OpenDevice(folderFd, name, NoFollowIn(folderFd));
    if (fd < 0) refusal = errno;
  } else if (!S_ISFIFO(st.st_mode)) {
    // A folder; a block device or a socket would be overwritten, not replaced.
    refusal = S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP;
  }
  if (refusal != 0) {
    if (folderFd >= 0) sys::close(folderFd);
    return RefuseOpen(-1, refusal, reason);
  }
  File* file = WrapWritten(fd, folderFd, name, reason);
  if (file != nullptr) file->awaitingReader = S_ISFIFO(st.st_mode);
  return file;
}

// The replacement of `name` in the open folder, whose regular file there
// (or null for none) is `existing`; takes folderFd.
File* ReplaceIn(int folderFd, std::string name, const struct stat* existing, ReplaceRule rule, LitterRule litter,
                int* reason) {
  if (existing != nullptr && rule == ReplaceRule::KeepExisting) {
    sys::close(folderFd);
    return RefuseOpen(-1, EEXIST, reason);
  }
  const bool exists = existing != nullptr;
  std::string temporaryName;
  const int fd = CreateTemporary(folderFd, existing, temporaryName, reason);
  if (fd < 0) {
    sys::close(folderFd);
    return nullptr;
  }
  File* file = WrapWritten(fd, folderFd, std::move(name), reason, temporaryName);
  if (file == nullptr) return nullptr;
  file->temporaryName = std::move(temporaryName);
  file->replacesFile = exists;
  file->mayReplace = rule == ReplaceRule::Replace;
  if (litter == LitterRule::Remove) RemoveLitter(folderFd, file->temporaryName);
  return file;
}

// What is at `name` in the open folder, looked at with `flags`: false, with
// folderFd closed and the reason in *reason, when the OS cannot tell.
bool LookInFolder(int folderFd, const std::string& name, int flags, struct stat& st, bool& exists, int* reason) {
  exists = sys::fstatat(folderFd, name.c_str(), &st, flags) == 0;
  if (exists || errno == ENOENT) return true;
  const int cause = errno;  // ENAMETOOLONG for a name the folder cannot hold
  sys::close(folderFd);
  return Refuse(cause, reason);
}

}  // namespace

File* FileCreateReplacing(const char* path, ReplaceRule rule, int* reason, LitterRule litter) {
  struct stat st;
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return OpenAsItIs(AT_FDCWD, path, st, reason);
  int folderFd = -1;
  std::string name;
  if (!ResolveDestination(path, folderFd, name, reason)) return nullptr;
  bool exists = false;
  if (!LookInFolder(folderFd, name, 0, st, exists, reason)) return nullptr;
  if (exists && !S_ISREG(st.st_mode)) {
    sys::close(folderFd);
    return RefuseOpen(-1, EEXIST, reason);  // put there between the two looks
  }
  return ReplaceIn(folderFd, std::move(name), exists ? &st : nullptr, rule, litter, reason);
}

File* FileCreateReplacingBelow(const char* root, const char* below, ReplaceRule rule, int* reason, LitterRule litter) {
  std::string folderBelow;
  std::string name;
  posix::SplitBelow(below, folderBelow, name);
  if (name == "..") return RefuseOpen(-1, EXDEV, reason);  // out of the root
  if (name.empty() || name == ".") return RefuseOpen(-1, EISDIR, reason);
  const int folderFd = posix::OpenFolderBelow(root, folderBelow, false, reason, nullptr);
  if (folderFd < 0) return nullptr;
  struct stat st;
  bool exists = false;
  if (!LookInFolder(folderFd, name, AT_SYMLINK_NOFOLLOW, st, exists, reason)) return nullptr;
  if (exists && S_ISLNK(st.st_mode)) {
    sys::close(folderFd);
    return RefuseOpen(-1, ELOOP, reason);
  }
  if (exists && !S_ISREG(st.st_mode)) return OpenAsItIs(folderFd, name, st, reason);
  return ReplaceIn(folderFd, name, exists ? &st : nullptr, rule, litter, reason);
}

bool FileAwaitReader(File* file, const std::atomic<bool>& stop) {
  if (!file->awaitingReader) return true;
  for (;;) {
    // Without blocking: the open of a FIFO would otherwise wait for a reader
    // and let no stop through.
    const int fd = sys::openat(file->folderFd, file->destinationName.c_str(),
                               O_WRONLY | O_NONBLOCK | O_CLOEXEC | NoFollowIn(file->folderFd));
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        posix::KeepReason(file, errno);
        sys::close(fd);
        return false;
      }
      file->fd = fd;
      file->awaitingReader = false;
      return true;
    }
    if (errno != ENXIO) {
      posix::KeepReason(file, errno);
      return false;
    }
    if (stop.load(std::memory_order_relaxed)) return false;
    SleepMilliseconds(kReaderPollMilliseconds);
  }
}

bool FileCommit(File* file, int* reason) {
  if (file->temporaryName.empty()) return FileClose(file, reason);
  // On the disk before the rename, so that a crash leaves the old file or the
  // whole new one, never an empty one.
  bool done = !file->failed;
  if (done && sys::fsync(file->fd) != 0) {
    posix::KeepReason(file, errno);
    done = false;
  }
  // The lock lasts as long as a descriptor of the file is open: one is kept
  // until the rename, so that no other run takes the finished file for litter.
  const int lockHolder = done ? sys::dup(file->fd) : -1;
  if (done && lockHolder < 0) {
    posix::KeepReason(file, errno);
    done = false;
  }
  done = posix::CloseWritten(file) && done;
  if (done && PutInPlace(file)) {
    file->temporaryName.clear();
    // The rename itself on the disk: without it a power cut can lose it.
    int folderReason = 0;
    done = SyncFolder(file->folderFd, &folderReason);
    if (!done) posix::KeepReason(file, folderReason);
  } else {
    done = false;
    posix::DiscardReplacement(file);
  }
  if (!done && reason != nullptr) *reason = file->lastErrno;
  if (lockHolder >= 0) sys::close(lockHolder);
  posix::Release(file);
  return done;
}

bool FileReplacesExisting(File* file) { return file != nullptr && file->replacesFile; }

void RemoveLeftTemporaries(const char* folder) { RemoveLitterIn(posix::OpenFolder(AT_FDCWD, folder)); }

void RemoveLeftTemporariesBelow(const char* root, const char* folderBelow) {
  RemoveLitterIn(posix::OpenFolderBelow(root, folderBelow, false, nullptr, nullptr));
}

long LongestNameAt(const char* path) {
  const long limit = ::pathconf(SplitPath(path).folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? limit : kUsualNameLimit;
}

}  // namespace platform
