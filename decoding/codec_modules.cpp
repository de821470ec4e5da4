#include "decoding/codec_modules.h"

#include <algorithm>

#include "decoding/codec_binding.h"
#include "platform/folder.h"
#include "platform/library.h"

namespace tonvert {
namespace {

constexpr char kPrefix[] = "ra32";
constexpr char kSuffix[] = ".so";

// The codec of a module file name, or empty when the name is not one.
std::string CodecOfFileName(const std::string& name) {
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kSuffix) != 0) {
    return std::string();
  }
  const std::string codec = name.substr(prefix, name.size() - prefix - suffix);
  return IsValidCodecName(codec.c_str()) ? codec : std::string();
}

void Inspect(platform::Library* module, CodecModuleEntry& entry) {
  if (module == nullptr) return;
  entry.complete = platform::LibrarySymbol(module, "InitDecoder") != nullptr &&
                   platform::LibrarySymbol(module, "FreeDecoder") != nullptr &&
                   platform::LibrarySymbol(module, "Decode") != nullptr;
  entry.takesCodecData = platform::LibrarySymbol(module, "SetCodecData") != nullptr;
  platform::LibraryRelease(module);
}

}  // namespace

std::vector<CodecModuleEntry> FindCodecModules() {
  std::vector<CodecModuleEntry> modules;
  const std::string& folder = CodecModuleFolder();
  if (folder.empty()) return modules;
  std::vector<std::string> names;
  platform::ListFolder(folder.c_str(), names);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    CodecModuleEntry entry;
    entry.codec = CodecOfFileName(name);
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

namespace tonvert {

bool RequireCodecModule(const char* codecName) {
  if (CodecModuleAvailable(codecName)) return true;
  NoteMissingModule(codecName);
  return false;
}

}  // namespace tonvert
