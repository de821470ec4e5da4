#pragma once
// What an output file's name says of its format, and whether that agrees
// with the format written: a name is what players and file managers go by.

#include <string>

#include "core/output_types.h"

namespace tonvert::cli {

// The extension of the path's last name, in lower case, with its dot
// (".flac"); empty when the name has none.
std::string LowerExtension(const std::string& path);

// Why `path` may not take a file in `format`: its extension names another
// audio format (".mp3", ...), or the other of WAV and FLAC. Empty when it
// agrees, or names no format.
std::string OutputNameMismatch(const std::string& path, OutputFormat format);

}  // namespace tonvert::cli
