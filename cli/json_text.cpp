/*
 * Builds JSON text piece by piece on the end of a string the caller owns. The path writer uses the
 * string writer's result to decide whether a base64 copy has to follow.
 */
#include "cli/json_text.h"

#include <cstdio>

#include "engine/base64.h"
#include "engine/text_encoding.h"

namespace tonvert::cli {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

bool AppendJsonString(std::string& out, const std::string& text) {
  bool exact = true;
  out += '"';
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    const size_t length = Utf8CharacterLength(text, at);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else if (length == 0) {
      // One byte is passed over, so the scan resumes at the very next one.
      out += kReplacementCharacter;
      exact = false;
    } else {
      // A whole character was consumed, so the one-byte step below must be skipped.
      out.append(text, at, length);
      at += length;
      continue;
    }
    ++at;
  }
  out += '"';
  return exact;
}

void AppendJsonPath(std::string& out, const std::string& key, const std::string& path) {
  out += '"' + key + "\":";
  if (AppendJsonString(out, path)) return;
  out += ",\"" + key + "_base64\":\"" + Base64Encode(path) + '"';
}

}  // namespace tonvert::cli
