#pragma once
#include <string>

#include "core/error_code.h"

namespace tonvert {

// The message of `code`: "No errors" for 0, the string-table text otherwise
// (empty for an id that is not in the table).
std::string ErrorText(ErrorCode code);

}  // namespace tonvert
