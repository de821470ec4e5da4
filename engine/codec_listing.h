#pragma once
// The text of `tonvert-cli codecs`: the codec folder, then one line a module
// found there: its codec, the codec's readable name and the module's path.

#include <string>

namespace tonvert {

std::string CodecModuleListing();

}  // namespace tonvert
