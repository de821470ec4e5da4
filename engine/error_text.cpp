#include "engine/error_text.h"

#include "resources/string_table.h"

namespace tonvert {

std::string ErrorText(ErrorCode code) {
  if (code == kNoError) return "No errors";
  const char* text = LookUpString(code);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace tonvert
