#pragma once
#include <string>

#include "core/error_code.h"

namespace tonvert {

// The message of `code`: "No errors" for 0, the text of the table of codes otherwise
// (empty for an id that is not in the table).
std::string ErrorText(ErrorCode code);

// What the user is shown for `code` left by the last job or Load: ErrorText,
// with the codec named ("cook: no codec module for this codec") ahead of the
// text of kErrNoCodec when a codec's module was missing.
std::string ErrorMessage(ErrorCode code);

}  // namespace tonvert
