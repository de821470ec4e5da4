#pragma once
#include <string>

#include "core/error_code.h"

namespace tonvert {

// The message of `code`: "No errors" for 0, the text of the table of codes otherwise
// (empty for an id that is not in the table).
std::string ErrorText(ErrorCode code);

// What the user is shown for `code` left by a job or Load: ErrorText, with
// the codec named ("cook: no codec module for this codec") ahead of the
// text of kErrNoCodec when `missingCodec`, the codec whose module was
// missing, is not empty.
std::string ErrorMessage(ErrorCode code, const std::string& missingCodec);

}  // namespace tonvert
