#include "engine/codec_preload.h"

#include <string>
#include <vector>

#include "decoding/codec_binding.h"
#include "platform/folder.h"

namespace tonvert {

void KeepCodecModulesLoaded() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const std::string& folder = CodecModuleFolder();
  std::vector<std::string> names;
  if (folder.empty() || !platform::ListFolder(folder.c_str(), names)) return;
  for (const std::string& name : names) {
    const std::string codec = CodecOfModuleFileName(name);
    // Never released: the handles live as long as the process.
    if (!codec.empty()) LoadCodecModule(codec.c_str());
  }
}

}  // namespace tonvert
