/*
 * Joins the module search with the codec name table into one block of text, returned for the
 * caller to print; unusable modules are marked rather than left out.
 */
#include "engine/codec_listing.h"

#include <cstdio>

#include "decoding/codec_binding.h"
#include "decoding/codec_modules.h"
#include "engine/codec_names.h"

namespace tonvert {

std::string CodecModuleListing() {
  const std::string& folder = CodecModuleFolder();
  std::string text = "Codec folder: " + (folder.empty() ? std::string("(none)") : folder) + "\n";
  const auto modules = FindCodecModules();
  if (modules.empty()) text += "No codec modules found.\n";
  for (const CodecModuleEntry& module : modules) {
    // Null for a codec outside the table: its line then shows "-" as the name.
    const CodecName* name = FindCodecName(module.codec.c_str());
    char line[512];
    std::snprintf(line, sizeof line, "%-6s %-24s %s%s\n", module.codec.c_str(), name ? name->readable : "-",
                  module.path.c_str(), module.complete ? "" : "  (not a usable module)");
    text += line;
  }
  return text;
}

}  // namespace tonvert
