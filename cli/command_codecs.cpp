// tonvert-cli codecs: the codec modules found and the codec each decodes.
#include <cstdio>

#include "cli/commands.h"
#include "engine/codec_listing.h"

namespace tonvert::cli {
namespace {

const CommandText kCodecsText = {
    "codecs",
    "",
    "List the codec modules found and the codec each decodes.",
    "Lists the codec folder and, one a line, each codec module found there: the codec it decodes (as files name "
    "it), the codec's name, and the module's path.",
    "tonvert-cli codecs\n",
};

}  // namespace

void AddCodecsCommand(Program& program) {
  AddCommand(program, kCodecsText, [](const Command&) {
    std::fputs(CodecModuleListing().c_str(), stdout);
    return 0;
  });
}

}  // namespace tonvert::cli
