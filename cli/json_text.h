#pragma once
// The pieces of the one-line JSON objects the CLI writes for programs to
// read: strings every parser reads alike, and paths that keep their exact
// bytes.

#include <string>

namespace tonvert::cli {

// Appends `text` as a JSON string: UTF-8 as it is, `"` and `\` escaped,
// control characters as \u00XX, and each byte that is no part of a UTF-8
// character as U+FFFD. False when a byte was replaced so: the string then
// does not hold the bytes exactly.
bool AppendJsonString(std::string& out, const std::string& text);

// Appends the field "KEY":PATH; where its text is not its bytes exactly,
// followed by the field KEY_base64 that holds them, so that no two names
// read alike.
void AppendJsonPath(std::string& out, const std::string& key, const std::string& path);

}  // namespace tonvert::cli
