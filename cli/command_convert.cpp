// Placeholder until the convert command lands.
#include <cstdio>

#include "cli/commands.h"

namespace tonvert::cli {

int RunConvertCommand(int, char**) {
  std::fputs("tonvert-cli: 'convert' is not available in this build\n", stderr);
  return 2;
}

}  // namespace tonvert::cli
