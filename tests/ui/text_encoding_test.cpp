/*
 * Checks the conversion of Windows-1252 bytes to UTF-8 against literal strings: plain ASCII, the
 * block from 0x80 to 0x9F, and the Latin characters above it.
 */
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
  // The explicit length carries the NUL at index 1 into the input; \xE9 becomes two bytes, so
  // three bytes in give four out.
  EXPECT_EQ(Windows1252ToUtf8(std::string_view("a\0\xE9", 3)), std::string("a\0\xC3\xA9", 4));
}

}  // namespace
}  // namespace tonvert
