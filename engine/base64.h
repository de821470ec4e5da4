#pragma once
// Base64 (RFC 4648, the standard alphabet, with '=' padding): how a report
// carries the exact bytes of a name that is not UTF-8.

#include <string>
#include <string_view>

namespace tonvert {

std::string Base64Encode(std::string_view bytes);

// The bytes of `text`; false for a length that is no multiple of four, a
// character outside the alphabet, or padding anywhere but at the end (the
// unused bits of a padded last group are not looked at).
bool Base64Decode(std::string_view text, std::string& bytes);

}  // namespace tonvert
