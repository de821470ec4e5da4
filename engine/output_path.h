#pragma once
#include <string>

namespace tonvert {

// The WAV path for a source: the source's file name loses everything from its
// first dot on (dots in folder names, and the leading dots of a hidden
// file's name, stay) and gains ".wav". With a
// destination folder the file goes there, otherwise beside its source.
std::string BuildOutputPath(const std::string& sourcePath, const std::string& destinationFolder);

}  // namespace tonvert
