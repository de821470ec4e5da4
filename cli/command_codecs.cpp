// tonvert-cli codecs: the codec modules found and the codec each decodes.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "engine/codec_listing.h"

namespace tonvert::cli {

int RunCodecsCommand(int argc, char** argv) {
  const char kUsage[] = "usage: tonvert-cli codecs\n\nLists the codec modules found and the codec each decodes.\n";
  if (argc == 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::fputs(CodecModuleListing().c_str(), stdout);
  return 0;
}

}  // namespace tonvert::cli
