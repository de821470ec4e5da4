#include "cli/job_messages.h"

#include <cerrno>

#include "engine/error_text.h"
#include "platform/file.h"
#include "platform/system_error.h"

namespace tonvert::cli {
namespace {

// A systemError of 0 means there is no system reason to add, and the message stays as it is.
std::string WithReason(std::string message, int systemError) {
  if (systemError != 0) message += ": " + platform::SystemErrorText(systemError);
  return message;
}

// The file name of a path: what the folder's name limit applies to.
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DestinationMessage(const std::string& text, const JobResult& result, const std::string& destination) {
  // Refused at the start, or lost at the end to another job that wrote the
  // same name first.
  if (result.systemError == EEXIST) return ExistsAlreadyLine(destination);
  // A link put there after the job looked: named by the output it is in the way of.
  if (result.code == kErrLinkBelowDestination) return LinkBelowLine(destination);
  if (result.code == kErrOpenFile && result.systemError == ENOTSUP) {
    return destination +
           ": not a file, a FIFO or a character device; a WAV file is not written over a block device "
           "or a socket";
  }
  // The string table's texts speak of reading: a failed write is told in its own words.
  const bool ownWords = result.code == kErrOpenFile || result.code == kErrWriteFile;
  const std::string what =
      (ownWords ? "" : text + ": ") + (result.code == kErrOpenFile ? "cannot create " : "cannot write ") + destination;
  const size_t nameBytes = NameOf(destination).size();
  const long limit = platform::LongestNameAt(destination.c_str());
  if (result.systemError == ENAMETOOLONG && nameBytes > static_cast<size_t>(limit)) {
    return what + ": the name is " + std::to_string(nameBytes) + " bytes long, longer than the " +
           std::to_string(limit) + " bytes the folder takes";
  }
  return WithReason(what, result.systemError);
}

}  // namespace

std::string ExistsAlreadyLine(const std::string& destination) {
  return destination + " exists already; give --force (-f) to replace it";
}

std::string LinkBelowLine(const std::string& link) { return ErrorText(kErrLinkBelowDestination) + ": " + link; }

std::string FailureMessage(const JobResult& result, const JobEnds& ends) {
  const std::string text = ErrorMessage(result.code, result.missingCodec);
  switch (result.side) {
    case FailedSide::Source:
      // A file that is only too short has no system reason: the text says it.
      if (result.systemError == 0) break;
      return WithReason(text + (result.code == kErrOpenFile ? ": cannot open " : ": cannot read ") + ends.source,
                        result.systemError);
    case FailedSide::Destination: return DestinationMessage(text, result, ends.destination);
    case FailedSide::Device:
      if (result.code == kErrOpenDevice) {
        return WithReason(text + ": cannot open the device \"" + ends.device + "\"", result.systemError) +
               "; choose another with --device ('tonvert-cli devices' lists them)";
      }
      return WithReason(text + ": the device \"" + ends.device + "\" failed", result.systemError);
    case FailedSide::None: break;
  }
  if (result.code == kErrOutputTooLarge) return ends.source + ": " + text + "; --format flac has no such limit";
  return ends.source + ": " + text;
}

}  // namespace tonvert::cli
