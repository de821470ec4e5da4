#pragma once
// Folders: the entries of a folder. (What a path names: KindOfPath in
// platform/file.h.)

#include <string>
#include <vector>

namespace platform {

// True when path itself is a symbolic link (to anything, or to nothing).
bool IsSymbolicLink(const char* path);

// The names of the entries of a folder ("." and ".." left out), in no
// particular order; false when the folder cannot be read.
bool ListFolder(const char* path, std::vector<std::string>& names);

// Makes the folder path and the folders above it that are missing, as
// `mkdir -p` does (0777 less the umask). True when path is a folder
// afterwards; otherwise false with the OS's error number in systemError
// (ENOTDIR where a part of the path is a file).
bool MakeFolders(const char* path, int& systemError);

}  // namespace platform
