// The escaping of texts for the terminal: each kind of control character, and
// text that needs none or was escaped once already.
#include <gtest/gtest.h>

#include <string>

#include "cli/message_lines.h"

namespace tonvert::cli {
namespace {

TEST(Printable, ControlCharactersAreWrittenOut) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text, f\xC3\xBCr alle", "plain text, f\xC3\xBCr alle"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x1b]0;title\x07", "\\e]0;title\\x07"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"csi\xC2\x9b"
       "2J",
       "csi\\u009b2J"},                  // U+009B, the C1 control sequence introducer
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},  // U+00A0 is no control
      {"back\\slash", "back\\slash"},
      {"a\\nb", "a\\nb"},  // escaped once: the same after a second pass
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
    EXPECT_EQ(Printable(Printable(c.text)), c.shown) << c.shown;
  }
}

}  // namespace
}  // namespace tonvert::cli
