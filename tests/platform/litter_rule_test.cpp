#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/below_root.h"
#include "platform/file.h"
#include "tests/support/test_paths.h"

namespace platform {
namespace {

using tonvert::test::FolderEntries;
using tonvert::test::ScratchDir;
using tonvert::test::WriteWholeFile;

constexpr char kLitter[] = ".tonvert-0123456789abcdef.part";

// A create that leaves the litter to its caller does not touch a killed
// run's temporary, in a folder named as it is or below a root; one that
// removes it does. Either way the new file is committed whole.
TEST(LitterRule, LeaveKeepsAKilledRunsTemporaryAndRemoveRemovesIt) {
  for (const bool belowRoot : {false, true}) {
    for (const LitterRule rule : {LitterRule::Leave, LitterRule::Remove}) {
      const bool leaves = rule == LitterRule::Leave;
      SCOPED_TRACE(std::string(belowRoot ? "below a root, " : "by its path, ") + (leaves ? "leave" : "remove"));
      const std::string root = ScratchDir();
      const std::string folder = root + "/sub";
      std::filesystem::create_directories(folder);
      WriteWholeFile(folder + "/" + kLitter, "left by a killed run");
      File* file = belowRoot ? FileCreateReplacingBelow(root.c_str(), "sub/a.wav", ReplaceRule::Replace, nullptr, rule)
                             : FileCreateReplacing((folder + "/a.wav").c_str(), ReplaceRule::Replace, nullptr, rule);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(FolderEntries(folder).size(), leaves ? 2u : 1u);  // the new temporary, and the litter where left
      ASSERT_TRUE(FileWrite(file, "a", 1));
      ASSERT_TRUE(FileCommit(file));
      const std::vector<std::string> expected =
          leaves ? std::vector<std::string>{kLitter, "a.wav"} : std::vector<std::string>{"a.wav"};
      EXPECT_EQ(FolderEntries(folder), expected);
      EXPECT_EQ(OpenFileCount(), 0);
    }
  }
}

}  // namespace
}  // namespace platform
