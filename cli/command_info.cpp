// Placeholder until the info command lands.
#include <cstdio>

#include "cli/commands.h"

namespace tonvert::cli {

int RunInfoCommand(int, char**) {
  std::fputs("tonvert-cli: 'info' is not available in this build\n", stderr);
  return 2;
}

}  // namespace tonvert::cli
