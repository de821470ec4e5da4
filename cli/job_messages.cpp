#include "cli/job_messages.h"

#include "engine/error_text.h"
#include "platform/system_error.h"

namespace tonvert::cli {
namespace {

std::string WithReason(std::string message, int systemError) {
  if (systemError != 0) message += ": " + platform::SystemErrorText(systemError);
  return message;
}

}  // namespace

std::string FailureMessage(const JobResult& result, const JobEnds& ends) {
  const std::string text = ErrorMessage(result.code);
  switch (result.side) {
    case FailedSide::Source:
      // A file that is only too short has no system reason: the text says it.
      if (result.systemError == 0) break;
      return WithReason(text + (result.code == kErrOpenFile ? ": cannot open " : ": cannot read ") + ends.source,
                        result.systemError);
    case FailedSide::Destination:
      return WithReason(text + (result.code == kErrOpenFile ? ": cannot create " : ": cannot write ") +
                            ends.destination,
                        result.systemError);
    case FailedSide::Device:
      if (result.code == kErrOpenDevice) {
        return WithReason(text + ": cannot open the device \"" + ends.device + "\"", result.systemError) +
               "; choose another with --device ('tonvert-cli devices' lists them)";
      }
      return WithReason(text + ": the device \"" + ends.device + "\" failed", result.systemError);
    case FailedSide::None:
      break;
  }
  return ends.source + ": " + text;
}

}  // namespace tonvert::cli
