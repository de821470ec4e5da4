#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"

namespace {

struct EndCase {
  const char* name;
  const char* script;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ProcessEndTest : public ::testing::TestWithParam<EndCase> {};

// A wait without limit returns at the child's end, not before it: at most one
// wake for its standard error closing, then one for its end, however long it
// runs after closing it.
TEST_P(ProcessEndTest, WaitWithoutLimitWakesAtTheEnd) {
  platform::Process* child = platform::ProcessStart({"/bin/sh", "-c", GetParam().script});
  ASSERT_NE(child, nullptr);
  std::string text;
  int status = -1;
  bool ended = false;
  for (int wake = 0; wake < 2 && !ended; ++wake) {
    platform::ProcessWaitForAny({child}, -1);
    platform::ProcessReadError(child, text);
    ended = platform::ProcessEnded(child, status);
  }
  EXPECT_TRUE(ended);
  if (ended) EXPECT_EQ(status, 3);
  platform::ProcessRelease(child);
}

INSTANTIATE_TEST_SUITE_P(Children, ProcessEndTest,
                         ::testing::Values(EndCase{"ClosesItsErrorFirst", "exec 2>&-; sleep 0.3; exit 3"},
                                           EndCase{"EndsWithItsErrorOpen", "sleep 0.1; exit 3"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
