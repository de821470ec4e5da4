// Placeholder until the play command lands.
#include <cstdio>

#include "cli/commands.h"

namespace tonvert::cli {

int RunPlayCommand(int, char**) {
  std::fputs("tonvert-cli: 'play' is not available in this build\n", stderr);
  return 2;
}

}  // namespace tonvert::cli
