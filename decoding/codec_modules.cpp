/*
 * Learns what each module offers by loading it, looking up its entry points and releasing it
 * again, without initialising a decoder. A module that fails to load is still listed, with both
 * flags false.
 */
#include "decoding/codec_modules.h"

#include <algorithm>

#include "decoding/codec_binding.h"
#include "platform/folder.h"
#include "platform/library.h"

namespace tonvert {
namespace {

void Inspect(platform::Library* module, CodecModuleEntry& entry) {
  if (module == nullptr) return;
  CodecEntryPoints entryPoints{};
  entry.complete = FindEntryPoints(module, entryPoints);
  entry.takesCodecData = entryPoints.setCodecData != nullptr;
  // The addresses in entryPoints may die with the module, so only the flags are kept.
  platform::LibraryRelease(module);
}

}  // namespace

std::vector<CodecModuleEntry> FindCodecModules() {
  std::vector<CodecModuleEntry> modules;
  const std::string& folder = CodecModuleFolder();
  if (folder.empty()) return modules;
  std::vector<std::string> names;
  platform::ListFolder(folder.c_str(), names);
  // Kept names share prefix and suffix, and '.' sorts before every valid name character, so this
  // orders the codecs too.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    CodecModuleEntry entry;
    entry.codec = CodecOfModuleFileName(name);
    if (entry.codec.empty()) continue;
    entry.path = folder + name;
    Inspect(platform::LibraryLoad(entry.path.c_str()), entry);
    modules.push_back(entry);
  }
  return modules;
}

bool CodecModuleAvailable(const char* codecName) {
  CodecModuleEntry entry;
  Inspect(LoadCodecModule(codecName), entry);
  return entry.complete;
}

}  // namespace tonvert
