#pragma once
// Lines for the terminal and for scripts that read them line by line. Texts
// from a file (titles, authors, file names) may hold control characters: a
// newline would forge a line, an escape sequence retitle or clear the
// terminal. Printed, they show as escapes instead.

#include <cstdio>
#include <string>

namespace tonvert::cli {

// `text` with each control character written out: "\n", "\t", "\r", "\e",
// others as "\x07"; the C1 controls of UTF-8 (U+0080 to U+009F) as "\u009b".
// Everything else, backslashes included, is kept as it is, so that text
// escaped once is unchanged by a second pass.
std::string Printable(const std::string& text);

// Prints Printable(line) and a newline to `stream`: for lines made only of
// our labels and such texts.
void PrintLine(std::FILE* stream, const std::string& line);

}  // namespace tonvert::cli
