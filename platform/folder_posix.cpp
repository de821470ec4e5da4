#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/folder.h"

namespace platform {

std::vector<std::string> FolderFileNames(const char* folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) return names;
  const std::string prefix = std::string(folder) + "/";
  while (const dirent* entry = ::readdir(dir)) {
    struct stat status {};
    if (::stat((prefix + entry->d_name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
