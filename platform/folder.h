#pragma once
// Folders: what a path names, and the entries of a folder.

#include <string>
#include <vector>

namespace platform {

enum class PathKind { Missing, File, Folder, Other };

// What the path names, following symbolic links. Missing also when it
// cannot be looked at.
PathKind KindOfPath(const char* path);

// The names of the entries of a folder ("." and ".." left out), in no
// particular order; false when the folder cannot be read.
bool ListFolder(const char* path, std::vector<std::string>& names);

}  // namespace platform
