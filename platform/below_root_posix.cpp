// POSIX paths below a root: each folder opened from the one above it with
// O_NOFOLLOW, so that no symbolic link below the root leads anywhere.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/below_root.h"
#include "platform/file_posix.h"
#include "platform/folder.h"
#include "platform/syscalls.h"

namespace platform {
namespace {

// How often a folder that is made, or removed, by someone else meanwhile is
// looked at again before the walk gives up.
constexpr int kFolderAttempts = 3;

// The names of a relative path, "." and empty ones left out.
std::vector<std::string> NamesOf(const std::string& below) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= below.size()) {
    size_t end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    const std::string name = below.substr(start, end - start);
    if (!name.empty() && name != ".") names.push_back(name);
    start = end + 1;
  }
  return names;
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The folder `name` in `folder`, made first when it is missing and `make`
// asks for it; -1 with errno set: ELOOP for a symbolic link, ENOTDIR for
// something that is no folder.
int OpenFolderStep(int folder, const char* name, bool make) {
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const int fd = posix::OpenFolder(folder, name, O_NOFOLLOW);
    if (fd >= 0) return fd;
    const int cause = errno;
    struct stat st;
    if (sys::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? cause : ENOTDIR;
      return -1;
    }
    if (errno != ENOENT || !make) return -1;
    // Made here, or meanwhile by another process: opened on the next round.
    if (sys::mkdirat(folder, name, 0777) != 0 && errno != EEXIST) return -1;
  }
  errno = ENOENT;
  return -1;
}

}  // namespace

namespace posix {

void SplitBelow(const std::string& below, std::string& folder, std::string& name) {
  const size_t slash = below.rfind('/');
  folder = slash == std::string::npos ? std::string() : below.substr(0, slash);
  name = slash == std::string::npos ? below : below.substr(slash + 1);
}

int OpenFolderBelow(const char* root, const std::string& folderBelow, bool make, int* reason, std::string* link) {
  const std::vector<std::string> names = NamesOf(folderBelow);
  // Out of the root: what openat2's RESOLVE_BENEATH answers too.
  for (const std::string& name : names) {
    if (name == "..") return RefuseDescriptor(-1, EXDEV, reason);
  }
  int folder = OpenFolder(AT_FDCWD, root);
  if (folder < 0 && errno == ENOENT && make) {
    int made = 0;
    if (!MakeFolders(root, made)) return RefuseDescriptor(-1, made, reason);
    folder = OpenFolder(AT_FDCWD, root);
  }
  if (folder < 0) return RefuseDescriptor(-1, errno, reason);
  std::string walked = root;
  for (const std::string& name : names) {
    walked = Joined(walked, name);
    const int next = OpenFolderStep(folder, name.c_str(), make);
    const int cause = errno;
    sys::close(folder);
    if (next < 0) {
      if (cause == ELOOP && link != nullptr) *link = walked;
      return RefuseDescriptor(-1, cause, reason);
    }
    folder = next;
  }
  return folder;
}

}  // namespace posix

bool LookBelow(const char* root, const char* below, EntryBelow& entry, int* reason) {
  entry = EntryBelow{};
  std::string folderBelow;
  std::string name;
  posix::SplitBelow(below, folderBelow, name);
  if (name == "..") return posix::Refuse(EXDEV, reason);
  int cause = 0;
  const int folder = posix::OpenFolderBelow(root, folderBelow, false, &cause, &entry.link);
  if (folder < 0) {
    // A folder on the way that is missing, or is a file: nothing is there.
    if (!entry.link.empty() || cause == ENOENT || cause == ENOTDIR) return true;
    return posix::Refuse(cause, reason);
  }
  if (name.empty() || name == ".") {
    sys::close(folder);
    entry.kind = PathKind::Folder;
    return true;
  }
  struct stat st;
  const bool there = sys::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  cause = errno;
  sys::close(folder);
  if (!there) return cause == ENOENT || posix::Refuse(cause, reason);
  if (S_ISLNK(st.st_mode)) {
    std::string walked = root;
    for (const std::string& part : NamesOf(below)) walked = Joined(walked, part);
    entry.link = walked;
  } else {
    entry.kind = posix::KindOfMode(st.st_mode);
  }
  return true;
}

bool MakeFoldersBelow(const char* root, const char* below, int* reason, std::string* link) {
  const int folder = posix::OpenFolderBelow(root, below, true, reason, link);
  if (folder < 0) return false;
  sys::close(folder);
  return true;
}

}  // namespace platform
