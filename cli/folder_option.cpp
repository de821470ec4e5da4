/*
 * Makes a folder through the platform layer and turns a failure into one line on standard error,
 * its name passed through Printable so control characters show as escapes.
 */
#include "cli/folder_option.h"

#include <cstdio>

#include "cli/message_lines.h"
#include "platform/folder.h"
#include "platform/system_error.h"

namespace tonvert::cli {

bool MakeFolderOrSay(const std::string& folder) {
  int systemError = 0;
  if (platform::MakeFolders(folder.c_str(), systemError)) return true;
  std::fprintf(stderr, "tonvert-cli: cannot create the folder %s: %s\n", Printable(folder).c_str(),
               platform::SystemErrorText(systemError).c_str());
  return false;
}

}  // namespace tonvert::cli
