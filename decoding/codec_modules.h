#pragma once
// The codec modules installed: what `tonvert-cli codecs` lists, and whether a
// stream's codec has one.

#include <string>
#include <vector>

namespace tonvert {

struct CodecModuleEntry {
  std::string codec;            // the codec name the module decodes (from ra32<codec>.so)
  std::string path;             // where it was found
  bool complete = false;        // it loads and has the three required entry points
  bool takesCodecData = false;  // it exports the optional SetCodecData
};

// The ra32<codec>.so files of the codec folder, by codec name.
std::vector<CodecModuleEntry> FindCodecModules();

// True when the module for this codec loads and has its required entry
// points (it is looked for in the codec folder only).
bool CodecModuleAvailable(const char* codecName);

}  // namespace tonvert
