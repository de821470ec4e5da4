#pragma once
// Listing the files of a folder.

#include <string>
#include <vector>

namespace platform {

// The names of the regular files in `folder`, sorted; empty when it cannot
// be read.
std::vector<std::string> FolderFileNames(const char* folder);

}  // namespace platform
