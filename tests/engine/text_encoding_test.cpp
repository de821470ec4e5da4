#include "engine/text_encoding.h"

#include <gtest/gtest.h>

namespace tonvert {
namespace {

TEST(Windows1252ToUtf8, DecodesEveryRangeOfTheCodePage) {
  struct Case {
    const char* bytes;
    const char* utf8;
  } const cases[] = {
      {"Plain ASCII", "Plain ASCII"},
      {"\x80 \x85 \x8A \x91\x92 \x93\x94 \x96\x97 \x99 \x9F", "€ … Š ‘’ “” –— ™ Ÿ"},
      {"\xA9 1998 Caf\xE9 \xC4\xD6\xDC\xDF \xFF", "© 1998 Café ÄÖÜß ÿ"},
      // Unassigned bytes keep their C1 code point rather than being dropped.
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(Windows1252ToUtf8, NullGivesEmptyAndViewKeepsLength) {
  EXPECT_EQ(Windows1252ToUtf8(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(Windows1252ToUtf8(std::string_view("a\0\xE9", 3)), std::string("a\0\xC3\xA9", 4));
}

// Newer tools store UTF-8: such a text shows as it is; anything else is read
// as Windows-1252 as before, plain ASCII included.
TEST(SourceTextToUtf8, Utf8BeyondAsciiShowsAsItIs) {
  struct Case {
    const char* bytes;
    const char* shown;
  } const cases[] = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e aus K\xC3\xB6ln",
       "Grüße aus Köln"},
      {"\xE2\x82\xAC 5, \xF0\x9F\x8E\xB5", "€ 5, 🎵"},
      {"Plain ASCII", "Plain ASCII"},
      {"Caf\xE9", "Café"},                  // a lone Latin-1 byte
      {"\xC3\xBC and \xFC", "Ã¼ and ü"},    // UTF-8 and Latin-1 mixed: not UTF-8
      {"\xC0\xAF", "À¯"},                   // overlong form
      {"\xED\xA0\x80", "í\xC2\xA0€"},       // a surrogate
      {"\xF4\x90\x80\x80", "ô\xC2\x90€€"},  // beyond U+10FFFF
      {"\xE2\x82", "â‚"},                   // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(SourceTextToUtf8(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace tonvert
