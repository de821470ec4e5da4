/*
 * Writes short byte strings to a fixture file and reads them back in sequence, checking the value,
 * the error code and what the result holds when the file ends too soon. A number must arrive
 * whole, while an announced text may be cut short once one byte of its body is there.
 */
#include "formats/field_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/file.h"
#include "tests/support/fixture_writer.h"

namespace tonvert {
namespace {

// Closes the file in its destructor, so a failed ASSERT that leaves the test early still releases
// it.
struct OpenFixture {
  explicit OpenFixture(const std::string& bytes)
      : file(platform::FileOpenRead(test::WriteFixture("f", bytes).c_str())) {}
  ~OpenFixture() { platform::FileClose(file); }
  platform::File* file;
};

TEST(FieldReader, AssemblesBigAndLittleEndianValues) {
  OpenFixture f(std::string("\x12\x34\x2E\x52\x4D\x46\xDE\xAD\xBE\xEF\x7F", 11));
  uint16_t be16 = 0;
  uint32_t le32 = 0, be32 = 0;
  uint8_t byte = 0;
  ASSERT_EQ(ReadBE16(f.file, be16), kNoError);
  // 2E 52 4D 46 with the lowest byte first gives 0x464D522E.
  ASSERT_EQ(ReadLE32(f.file, le32), kNoError);
  ASSERT_EQ(ReadBE32(f.file, be32), kNoError);
  ASSERT_EQ(ReadByte(f.file, byte), kNoError);
  EXPECT_EQ(be16, 0x1234);
  EXPECT_EQ(le32, 0x464D522Eu);
  EXPECT_EQ(be32, 0xDEADBEEFu);
  EXPECT_EQ(byte, 0x7F);
}

TEST(FieldReader, ShortFieldFailsWith102AndLeavesResultUntouched) {
  OpenFixture f("\x01\x02\x03");
  uint32_t value = 77;
  const ErrorCode code = ReadBE32(f.file, value);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(code, kErrReadFile);
}

TEST(FieldReader, TextCases) {
  struct Case {
    std::string bytes;
    bool ok;
    std::string text;
  } cases[] = {
      {std::string(1, '\0'), true, ""},  // empty text at the very end
      {std::string("\x0A"
                   "abcd",
                   5),
       true, "abcd"},  // body cut short: what arrived
      {std::string("\x03"
                   "xyzrest",
                   8),
       true, "xyz"},
      {std::string("\x05", 1), false, ""},  // no byte of the body
      {std::string(), false, ""},           // no length byte
  };
  for (const Case& c : cases) {
    OpenFixture f(c.bytes);
    char field[kTextFieldSize];
    // The fill leaves no terminator in the buffer, so EXPECT_STREQ holds only if ReadText ends the
    // text itself, on failed reads too.
    std::memset(field, 'Q', sizeof field);
    const ErrorCode code = ReadText(f.file, field);
    EXPECT_STREQ(field, c.text.c_str());
    EXPECT_EQ(code, c.ok ? 0 : kErrReadFile) << c.bytes.size();
  }
}

TEST(FieldReader, TextOf255BytesFillsTheField) {
  const std::string body(255, 'a');
  // 255 is the largest length one byte can state; the terminator then takes index 255, the 256th
  // byte of the field.
  OpenFixture f(std::string(1, '\xFF') + body);
  char field[kTextFieldSize];
  ASSERT_EQ(ReadText(f.file, field), kNoError);
  EXPECT_EQ(std::string(field), body);
  EXPECT_EQ(field[255], '\0');
}

}  // namespace
}  // namespace tonvert
