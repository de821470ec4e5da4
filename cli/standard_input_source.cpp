/*
 * Turns standard input into a file path for the readers, or tells on standard error why it cannot.
 * StandardInputPath leaves the opening to the platform layer and maps each result to the path or
 * to a message of its own.
 */
#include "cli/standard_input_source.h"

#include <cerrno>

#include "cli/message_lines.h"
#include "platform/standard_input.h"
#include "platform/system_error.h"

namespace tonvert::cli {

bool IsStandardInput(const std::string& file) { return file == "-"; }

bool StandardInputPath(std::string& path) {
  platform::StandardInputFile file;
  switch (platform::OpenStandardInputAsFile(nullptr, file)) {
    // `path` is written only on this result; after a failure it still holds the caller's value.
    case platform::SpoolResult::Ready: path = file.path; return true;
    case platform::SpoolResult::Terminal:
      PrintLine(stderr, std::string("tonvert-cli: ") + kStandardInputName +
                            " is a terminal: give the file through a pipe or '<', or by its name");
      return false;
    case platform::SpoolResult::ReadFailed:
      PrintLine(stderr, std::string("tonvert-cli: ") + kStandardInputName +
                            " cannot be read: " + platform::SystemErrorText(file.systemError));
      return false;
    // A full disk (ENOSPC) or an exhausted quota (EDQUOT) adds the advice about TMPDIR, since
    // another folder can help there; other errors end with the system's text.
    case platform::SpoolResult::SpoolFailed:
      PrintLine(stderr, std::string("tonvert-cli: ") + kStandardInputName + " cannot be kept in " + file.folder +
                            " to be read (" + std::to_string(file.spooled) +
                            " bytes copied): " + platform::SystemErrorText(file.systemError) +
                            (file.systemError == ENOSPC || file.systemError == EDQUOT
                                 ? "; give TMPDIR a folder with more room, or the file by its name"
                                 : ""));
      return false;
  }
  return false;
}

}  // namespace tonvert::cli
