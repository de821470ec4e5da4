#pragma once
// Folders: the entries of a folder. (What a path names: KindOfPath in
// platform/file.h.)

#include <string>
#include <vector>

namespace platform {

// The names of the entries of a folder ("." and ".." left out), in no
// particular order; false when the folder cannot be read.
bool ListFolder(const char* path, std::vector<std::string>& names);

}  // namespace platform
