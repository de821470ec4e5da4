// Every error code has its message, and the error codes and the other
// string ids never share an id.
#include <gtest/gtest.h>

#include <set>

#include "core/error_code.h"
#include "engine/error_text.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"

namespace tonvert {
namespace {

TEST(ErrorTableTest, EveryCodeHasItsOwnText) {
  std::set<std::string> texts;
  for (ErrorCode code : kAllErrorCodes) {
    ASSERT_NE(LookUpString(code), nullptr) << "code " << code;
    std::string text = ErrorText(code);
    EXPECT_FALSE(text.empty()) << "code " << code;
    EXPECT_TRUE(texts.insert(text).second) << "code " << code << " repeats \"" << text << "\"";
  }
  EXPECT_EQ(ErrorText(kNoError), "No errors");
}

TEST(ErrorTableTest, StringIdsAreNotErrorCodes) {
  for (ErrorCode code : kAllErrorCodes) EXPECT_NE(code, kIdsAboutMenuItem);
  EXPECT_STREQ(LookUpString(kIdsAboutMenuItem), "&About tonvert...");
}

}  // namespace
}  // namespace tonvert
