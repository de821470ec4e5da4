#pragma once
// Texts from source files (title, author, copyright, comment, codec name) are
// bytes: older tools wrote them in the Windows-1252 code page, newer ones in
// UTF-8. The front ends show them as UTF-8; the stored bytes never change.

#include <string>
#include <string_view>

namespace tonvert {

// Decodes `bytes` as Windows-1252 into UTF-8. Bytes 0x80-0x9F become the
// code page's punctuation and letters (the five unassigned ones keep their
// C1 code point, so no byte is lost); every other byte is its Latin-1 code point.
std::string Windows1252ToUtf8(std::string_view bytes);

// The same for a zero-terminated text; nullptr gives an empty text.
std::string Windows1252ToUtf8(const char* text);

// The length of the well-formed UTF-8 character that begins at bytes[at]
// (1 for ASCII; shortest forms, no surrogates, nothing above U+10FFFF), or 0
// when none begins there.
size_t Utf8CharacterLength(std::string_view bytes, size_t at);

// True when `bytes` is well-formed UTF-8 (shortest forms, no surrogates,
// nothing above U+10FFFF) and holds at least one character beyond ASCII.
bool IsNonAsciiUtf8(std::string_view bytes);

// A text of a source file for display: as it is when IsNonAsciiUtf8,
// otherwise decoded as Windows-1252.
std::string SourceTextToUtf8(std::string_view bytes);

}  // namespace tonvert
