/*
 * Brings text whose encoding is not declared to UTF-8. SourceTextToUtf8 keeps bytes that are
 * well-formed UTF-8 throughout and go beyond ASCII, and converts everything else from
 * Windows-1252, which leaves plain ASCII unchanged. One ill-formed sequence is enough to send the
 * whole text through the conversion.
 */
#include "engine/text_encoding.h"

#include <cstdint>

namespace tonvert {
namespace {

// Code points of bytes 0x80-0x9F. 0x81, 0x8D, 0x8F, 0x90 and 0x9D are not
// assigned in Windows-1252 and map to themselves.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are the longest form written, enough because the table and the single bytes stay
// below 0x10000. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    // Outside 0x80-0x9F a Windows-1252 byte equals its code point, so the table covers just that
    // range.
    AppendUtf8(out, b >= 0x80 && b <= 0x9F ? kHighControls[b - 0x80] : char32_t{b});
  }
  return out;
}

std::string Windows1252ToUtf8(const char* text) {
  return text == nullptr ? std::string() : Windows1252ToUtf8(std::string_view(text));
}

namespace {

// The length of the UTF-8 sequence at bytes[i], or 0 when none is well formed there.
size_t Utf8SequenceAt(std::string_view bytes, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = b(i);
  size_t length = 0;
  char32_t cp = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0x80-0xBF only continue a sequence, so none
  // of them is a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before the loop could read past it.
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Indexed by length, the smallest code point that needs that many bytes. E0 80 80 decodes to 0,
  // below 0x800, and is refused as overlong; surrogates and values above 0x10FFFF are refused as
  // well.
  const char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

// `at` must lie inside `bytes`. The result is 0 for an ill-formed sequence, so a caller that
// advances by it has to handle that case or it would not move on.
size_t Utf8CharacterLength(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) < 0x80 ? 1 : Utf8SequenceAt(bytes, at);
}

bool IsNonAsciiUtf8(std::string_view bytes) {
  bool beyondAscii = false;
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceAt(bytes, i);
    if (length == 0) return false;
    beyondAscii = true;
    i += length;
  }
  // Empty and pure ASCII text end here with false, although both are valid UTF-8.
  return beyondAscii;
}

std::string SourceTextToUtf8(std::string_view bytes) {
  return IsNonAsciiUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes);
}

}  // namespace tonvert
