/*
 * Looks up the message for an error code and, when a codec's module is missing, puts a line naming
 * that codec ahead of it.
 */
#include "engine/error_text.h"

#include "core/error_table.h"

namespace tonvert {

std::string ErrorText(ErrorCode code) {
  if (code == kNoError) return "No errors";
  const char* text = ErrorCodeText(code);
  // A std::string must not be built from a null pointer, so an unknown code becomes an empty text.
  return text == nullptr ? std::string() : std::string(text);
}

std::string ErrorMessage(ErrorCode code, const std::string& missingCodec) {
  if (code != kErrNoCodec || missingCodec.empty()) return ErrorText(code);
  return missingCodec + ": no codec module for this codec\n" + ErrorText(code);
}

}  // namespace tonvert
