#pragma once
// Standard input as a file that can be opened by name and read anywhere,
// as the readers need: a pipe can be read only once, from its start.

#include <cstdint>
#include <string>

namespace platform {

enum class SpoolResult {
  Ready,        // path names the bytes of standard input
  Terminal,     // standard input is a terminal: a person, not a file, would be read
  ReadFailed,   // standard input could not be read (systemError)
  SpoolFailed,  // the temporary file could not be made or written (systemError: ENOSPC when full)
};

struct StandardInputFile {
  std::string path;     // opened like any file, from its first byte
  std::string folder;   // where the bytes were copied to; empty when not copied
  int64_t spooled = 0;  // the bytes copied; 0 when standard input is a file itself
  int systemError = 0;
};

// Standard input as itself when it is a regular file, refused when it is a
// terminal (the read would wait for a person to type), otherwise its bytes
// read to the end into a temporary file in `folder` (nullptr: $TMPDIR, or
// /tmp without it), unlinked at once, so
// that no stop or crash leaves it behind; it lasts as long as the process.
// It takes as much as the folder's file system has free, no more.
SpoolResult OpenStandardInputAsFile(const char* folder, StandardInputFile& file);

}  // namespace platform
