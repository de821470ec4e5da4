// Dynamic libraries through the POSIX loader.
#include <dlfcn.h>

#include <atomic>

#include "platform/library.h"
#include "platform/process.h"
#include "platform/syscalls.h"

namespace platform {
namespace {

// Counts successful loads less releases, so a library loaded twice counts twice until both are
// released. A Library pointer is the loader's own handle under another type, which LibrarySymbol
// and LibraryRelease hand straight back.
std::atomic<int> g_loaded{0};

}  // namespace

Library* LibraryLoad(const char* fileOrPath) {
  // RTLD_NOW resolves every undefined symbol here, so a missing one fails the load, not a later
  // call.
  void* handle = sys::dlopen(fileOrPath, RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) ++g_loaded;
  return static_cast<Library*>(handle);
}

void* LibrarySymbol(Library* library, const char* name) {
  if (library == nullptr) return nullptr;
  return sys::dlsym(library, name);
}

void LibraryRelease(Library* library) {
  if (library == nullptr) return;
  ::dlclose(library);
  --g_loaded;
}

int LoadedLibraryCount() { return g_loaded; }

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace platform
