#pragma once
// The dialog program's arguments: --help and --version print and end the
// program before any window opens; otherwise the one argument is a file to
// load (as a desktop's "Open with" passes it).

#include <cstdio>
#include <string>
#include <vector>

struct StartupRequest {
  bool exit = false;  // the program ends with exitStatus without a window
  int exitStatus = 0;
  std::string file;  // the file to load once the dialog shows; empty for none
};

// Reads `args` (the program's name first). --help and --version write to
// `out` (exit status 0); an unknown option or a second file is a usage
// error: one line and a hint to `err` (exit status 2). "--" ends the
// options: what follows is a file, also when it begins with '-'.
StartupRequest ReadCommandLine(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
