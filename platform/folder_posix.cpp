// POSIX folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <cstring>

#include "platform/folder.h"
#include "platform/syscalls.h"

namespace platform {

// Asks the file system afresh on each call and keeps no state; IsSymbolicLink uses lstat to see
// the link itself, while IsFolder follows links, so MakeFolders accepts a link to a folder as a
// folder.
bool IsSymbolicLink(const char* path) {
  struct stat status {};
  return ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

bool ListFolder(const char* path, std::vector<std::string>& names) {
  DIR* folder = ::opendir(path);
  if (folder == nullptr) return false;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(folder);
  return true;
}

namespace {

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool MakeFolders(const char* path, int& systemError) {
  systemError = 0;
  const std::string whole = path;
  // Each prefix that ends before a slash, then the whole path.
  for (size_t end = whole.find('/', 1);; end = whole.find('/', end + 1)) {
    const std::string part = whole.substr(0, end);
    if (!part.empty() && part.back() != '/' && sys::mkdirat(AT_FDCWD, part.c_str(), 0777) != 0) {
      const int error = errno;
      // Made meanwhile by another process, or there already.
      if (error != EEXIST || !IsFolder(part)) {
        systemError = error == EEXIST ? ENOTDIR : error;
        return false;
      }
    }
    if (end == std::string::npos) break;
  }
  return true;
}

}  // namespace platform
