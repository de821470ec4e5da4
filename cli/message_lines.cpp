/*
 * Makes text fit for one output line by a single pass over its bytes, which the line printer runs
 * before it adds the one real newline.
 */
#include "cli/message_lines.h"

namespace tonvert::cli {

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++i]));
      out += escape;
      continue;
    }
    // Bytes from 0x80 up pass here, which keeps other UTF-8 characters whole.
    if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case 0x1B: out += "\\e"; break;
      default: std::snprintf(escape, sizeof escape, "\\x%02x", c); out += escape;
    }
  }
  return out;
}

void PrintLine(std::FILE* stream, const std::string& line) {
  const std::string printable = Printable(line);
  std::fwrite(printable.data(), 1, printable.size(), stream);
  std::fputc('\n', stream);
}

}  // namespace tonvert::cli
