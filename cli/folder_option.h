#pragma once
// Folders named on the command line for the WAV files (convert -o DIR/,
// batch --dest DIR), made when they do not exist yet.

#include <string>

namespace tonvert::cli {

// Makes the folder and the folders above it, as mkdir -p does. When it
// cannot be made, prints one line naming it and the system's reason to
// standard error and returns false.
bool MakeFolderOrSay(const std::string& folder);

}  // namespace tonvert::cli
