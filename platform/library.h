#pragma once
// Dynamic libraries: load by path or file name, look up entry points by name,
// release. LibraryLoad with a bare file name (no '/') uses the platform's
// ordinary library search; with a path, exactly that file.

#include <string>

namespace platform {

struct Library;

Library* LibraryLoad(const char* fileOrPath);             // nullptr when it cannot be loaded
void* LibrarySymbol(Library* library, const char* name);  // nullptr when missing
void LibraryRelease(Library* library);                    // nullptr does nothing

// Libraries loaded through LibraryLoad and not yet released (for tests).
int LoadedLibraryCount();

// The folder that holds the running executable, with a trailing '/'; empty
// when it cannot be found.
std::string ExecutableFolder();

}  // namespace platform
