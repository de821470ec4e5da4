#pragma once
// Texts from source files (title, author, copyright, codec name) are bytes in
// the Windows-1252 code page; the front ends show them as UTF-8.

#include <string>
#include <string_view>

namespace tonvert {

// Decodes `bytes` as Windows-1252 into UTF-8. Bytes 0x80-0x9F become the
// code page's punctuation and letters (the five unassigned ones keep their
// C1 code point, so no byte is lost); every other byte is its Latin-1 code point.
std::string Windows1252ToUtf8(std::string_view bytes);

// The same for a zero-terminated text; nullptr gives an empty text.
std::string Windows1252ToUtf8(const char* text);

}  // namespace tonvert
