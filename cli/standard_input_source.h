#pragma once
// FILE given as "-": the source is read from standard input, which may be
// a pipe; the readers get it as a file they can seek in.

#include <string>

namespace tonvert::cli {

// True for the FILE that names standard input.
bool IsStandardInput(const std::string& file);

// How the messages name that source.
constexpr const char* kStandardInputName = "standard input";

// The path the readers open for standard input; false, the reason told on
// standard error, when its bytes could not be read or kept (exit status 1).
bool StandardInputPath(std::string& path);

}  // namespace tonvert::cli
