// Every error code has its own message, the dialog's string table gives the
// same texts, and the error codes and the other string ids never share an id.
#include <gtest/gtest.h>

#include <set>

#include "core/error_table.h"
#include "engine/error_text.h"
#include "resources/string_table.h"

namespace tonvert {
namespace {

TEST(ErrorTableTest, EveryCodeHasItsOwnTextInTheStringTableToo) {
  std::set<std::string> texts;
  for (const ErrorEntry& entry : kErrorTable) {
    const std::string text = ErrorText(entry.code);
    EXPECT_FALSE(text.empty()) << "code " << entry.code;
    EXPECT_TRUE(texts.insert(text).second) << "code " << entry.code << " repeats \"" << text << "\"";
    EXPECT_STREQ(LookUpString(entry.code), entry.text) << "code " << entry.code;
  }
  EXPECT_EQ(ErrorText(kNoError), "No errors");
  EXPECT_EQ(ErrorCodeText(kNoError), nullptr);
}

// The codes run on from 102 without a hole, so that a code added to the
// enumeration without its text leaves one at the end of the table.
TEST(ErrorTableTest, CodesRunOnWithoutAHole) {
  ErrorCode expected = kErrReadFile;
  for (const ErrorEntry& entry : kErrorTable) EXPECT_EQ(entry.code, expected++);
  EXPECT_EQ(expected - 1, kErrLinkBelowDestination);
}

TEST(ErrorTableTest, StringIdsAreNotErrorCodes) {
  EXPECT_EQ(ErrorCodeText(kIdsAboutMenuItem), nullptr);
  EXPECT_STREQ(LookUpString(kIdsAboutMenuItem), "&About tonvert...");
}

}  // namespace
}  // namespace tonvert
