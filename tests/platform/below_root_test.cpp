#include "platform/below_root.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/support/fault_injection.h"
#include "tests/support/test_paths.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using tonvert::test::FolderEntries;
using tonvert::test::ReadWholeFile;
using tonvert::test::ScratchDir;
using tonvert::test::WriteWholeFile;

// Every name below `folder`, links not followed: what a run left there.
std::vector<std::string> TreeOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

size_t OpenDescriptors() { return FolderEntries("/proc/self/fd").size(); }

// A root below which a link was planted, and the files outside it that the
// link leads to.
struct Planted {
  const char* what;
  const char* linkName;  // below the root
  const char* target;    // in "elsewhere", or "" for the folder itself
  const char* below;     // the output's path below the root
  bool onTheWay;         // the link stands where a folder of the output goes
};

const Planted kPlanted[] = {
    {"a folder link on the way", "sub", "", "sub/a.wav", true},
    {"a folder link deeper down", "a/b", "", "a/b/c/d.wav", true},
    {"a file link at the output's name", "top.wav", "precious.conf", "top.wav", false},
    {"a dangling link at the output's name", "gone.wav", "none.wav", "gone.wav", false},
    {"a dangling folder link on the way", "sub", "nofolder", "sub/a.wav", true},
};

// Whatever the rule, no look, folder or file below the root follows the
// link: each names it (ELOOP), and nothing outside the root, or below it,
// changes.
TEST(BelowRoot, APlantedLinkIsNamedAndNeverFollowed) {
  for (const Planted& c : kPlanted) {
    for (const ReplaceRule rule : {ReplaceRule::Replace, ReplaceRule::KeepExisting}) {
      SCOPED_TRACE(std::string(c.what) + (rule == ReplaceRule::Replace ? ", replacing" : ", keeping"));
      const std::string scratch = ScratchDir();
      const std::string root = scratch + "/OUT";
      const std::string elsewhere = scratch + "/elsewhere";
      fs::create_directories(fs::path(root + "/" + c.linkName).parent_path());
      fs::create_directory(elsewhere);
      WriteWholeFile(elsewhere + "/precious.conf", "precious");
      fs::create_symlink(std::string(c.target).empty() ? elsewhere : elsewhere + "/" + c.target,
                         root + "/" + c.linkName);
      const std::vector<std::string> rootBefore = TreeOf(root);
      const std::string link = root + "/" + c.linkName;
      const size_t descriptors = OpenDescriptors();

      EntryBelow entry;
      ASSERT_TRUE(LookBelow(root.c_str(), c.below, entry));
      EXPECT_EQ(entry.link, link);

      const std::string folder = fs::path(c.below).parent_path().string();
      int reason = 0;
      std::string madeLink;
      EXPECT_EQ(MakeFoldersBelow(root.c_str(), folder.c_str(), &reason, &madeLink), !c.onTheWay);
      if (c.onTheWay) {
        EXPECT_EQ(reason, ELOOP);
        EXPECT_EQ(madeLink, link);
      }

      reason = 0;
      EXPECT_EQ(FileCreateReplacingBelow(root.c_str(), c.below, rule, &reason), nullptr);
      EXPECT_EQ(reason, ELOOP);

      EXPECT_EQ(FolderEntries(elsewhere), std::vector<std::string>{"precious.conf"});
      EXPECT_EQ(ReadWholeFile(elsewhere + "/precious.conf"), "precious");
      EXPECT_EQ(TreeOf(root), rootBefore);
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_EQ(OpenFileCount(), 0);
    }
  }
}

// The root is taken as named, a link included; below it folders are made as
// mkdir -p makes them and a file replaced as FileCreateReplacing replaces
// it: its mode kept, its other hard links keeping the old contents, a FIFO
// written as a stream.
TEST(BelowRoot, WritesBelowARootThatIsItselfALinkAsAPlainReplacementDoes) {
  const std::string scratch = ScratchDir();
  const std::string real = scratch + "/real";
  const std::string root = scratch + "/named";
  fs::create_directory(real);
  fs::create_directory_symlink("real", root);

  int reason = 0;
  ASSERT_TRUE(MakeFoldersBelow(root.c_str(), "a/./b//c", &reason));
  EXPECT_TRUE(fs::is_directory(real + "/a/b/c"));
  EntryBelow entry;
  ASSERT_TRUE(LookBelow(root.c_str(), "a/b", entry));
  EXPECT_EQ(entry.kind, PathKind::Folder);
  ASSERT_TRUE(LookBelow(root.c_str(), "a/missing/x.wav", entry));
  EXPECT_EQ(entry.kind, PathKind::None);
  EXPECT_TRUE(entry.link.empty());

  const std::string output = real + "/a/b/c/x.wav";
  WriteWholeFile(output, "old take");
  ::chmod(output.c_str(), 0604);
  ASSERT_EQ(::link(output.c_str(), (real + "/other-name.wav").c_str()), 0);
  ASSERT_TRUE(LookBelow(root.c_str(), "a/b/c/x.wav", entry));
  EXPECT_EQ(entry.kind, PathKind::RegularFile);
  EXPECT_EQ(FileCreateReplacingBelow(root.c_str(), "a/b/c/x.wav", ReplaceRule::KeepExisting, &reason), nullptr);
  EXPECT_EQ(reason, EEXIST);

  File* file = FileCreateReplacingBelow(root.c_str(), "a/b/c/x.wav", ReplaceRule::Replace, &reason);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(FileReplacesExisting(file));
  EXPECT_TRUE(FileWrite(file, "new take", 8));
  EXPECT_EQ(ReadWholeFile(output), "old take");
  EXPECT_TRUE(FileCommit(file));
  EXPECT_EQ(ReadWholeFile(output), "new take");
  EXPECT_EQ(ReadWholeFile(real + "/other-name.wav"), "old take");
  EXPECT_EQ(fs::status(output).permissions(), fs::perms(0604));
  EXPECT_EQ(FolderEntries(real + "/a/b/c"), std::vector<std::string>{"x.wav"});

  // A FIFO there takes the file as a stream, as it does at a path as given.
  const std::string fifo = real + "/a/pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  File* stream = FileCreateReplacingBelow(root.c_str(), "a/pipe.wav", ReplaceRule::KeepExisting, &reason);
  ASSERT_NE(stream, nullptr);
  const std::atomic<bool> stop{false};
  ASSERT_TRUE(FileAwaitReader(stream, stop));
  EXPECT_TRUE(FileWrite(stream, "pcm", 3));
  EXPECT_TRUE(FileClose(stream));
  char got[4] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), "pcm");
  ::close(reader);
  EXPECT_EQ(OpenFileCount(), 0);
}

// Nothing leads out of the root by name either, and what is no folder
// where a folder goes is said to be so.
TEST(BelowRoot, ClimbingOutAndAFileWhereAFolderGoesAreRefused) {
  const std::string root = ScratchDir() + "/OUT";
  fs::create_directory(root);
  WriteWholeFile(root + "/file", "a file");
  struct Case {
    const char* below;
    int reason;
  };
  for (const Case c :
       {Case{"../x.wav", EXDEV}, Case{"a/../../x.wav", EXDEV}, Case{"..", EXDEV}, Case{"file/x.wav", ENOTDIR}}) {
    SCOPED_TRACE(c.below);
    int reason = 0;
    EXPECT_EQ(FileCreateReplacingBelow(root.c_str(), c.below, ReplaceRule::Replace, &reason), nullptr);
    EXPECT_EQ(reason, c.reason);
    // Below a file nothing is: a look tells that, as it tells of a missing folder.
    reason = 0;
    EntryBelow entry;
    EXPECT_EQ(LookBelow(root.c_str(), c.below, entry, &reason), c.reason == ENOTDIR);
    EXPECT_EQ(entry.kind, PathKind::None);
    if (c.reason != ENOTDIR) {
      EXPECT_EQ(reason, c.reason);
    }
    reason = 0;
    const std::string folder = fs::path(c.below).parent_path().string();
    if (!folder.empty()) {
      EXPECT_FALSE(MakeFoldersBelow(root.c_str(), folder.c_str(), &reason));
      EXPECT_EQ(reason, c.reason);
    }
  }
  EXPECT_EQ(FolderEntries(root), std::vector<std::string>{"file"});
  EXPECT_EQ(FolderEntries(fs::path(root).parent_path().string()), std::vector<std::string>{"OUT"});
}

// Making the folders, then writing the file below them, as a batch does;
// the OS's reason of the first failure, 0 when all went through.
int WriteBelow(const std::string& root) {
  int reason = 0;
  if (!MakeFoldersBelow(root.c_str(), "m/n", &reason)) return reason;
  File* file = FileCreateReplacingBelow(root.c_str(), "m/n/x.wav", ReplaceRule::Replace, &reason);
  if (file == nullptr) return reason;
  if (!FileWrite(file, "new", 3) || !FileCommit(file, &reason)) return reason != 0 ? reason : -1;
  return 0;
}

// Each open, folder made and look on the way, failing in turn, fails the
// whole with the OS's reason, and leaves no temporary, no descriptor and
// the file that was there as it was; or, where it costs nothing, the whole
// goes through.
TEST(BelowRoot, EveryFailingCallOnTheWayReturnsItsReasonAndLeavesNothing) {
  enum class Start { NoRoot, EmptyRoot, FileThere };
  for (const Start at : {Start::NoRoot, Start::EmptyRoot, Start::FileThere}) {
    for (const FaultKind kind : {FaultKind::OpenAt, FaultKind::MakeFolder, FaultKind::Status}) {
      const auto prepare = [at]() {
        const std::string root = ScratchDir() + "/OUT";
        if (at != Start::NoRoot) fs::create_directory(root);
        if (at == Start::FileThere) {
          fs::create_directories(root + "/m/n");
          WriteWholeFile(root + "/m/n/x.wav", "old");
        }
        return root;
      };
      ArmFault(kind, 0);
      ASSERT_EQ(WriteBelow(prepare()), 0);
      const uint64_t calls = FaultCallCount(kind);
      DisarmFaults();
      for (uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("start " + std::to_string(static_cast<int>(at)) + ", kind " +
                     std::to_string(static_cast<int>(kind)) + ", call " + std::to_string(n));
        const std::string root = prepare();
        const size_t descriptors = OpenDescriptors();
        ArmFault(kind, n);
        const int reason = WriteBelow(root);
        DisarmFaults();
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_EQ(OpenFileCount(), 0);
        if (fs::exists(root)) {
          for (const std::string& name : TreeOf(root)) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        }
        if (reason == 0) {
          // An open refused where the look after it finds the folder
          // missing: it is made, and the whole goes through.
          EXPECT_EQ(ReadWholeFile(root + "/m/n/x.wav"), "new");
          continue;
        }
        EXPECT_EQ(reason, EIO);
        if (at == Start::FileThere) {
          EXPECT_EQ(ReadWholeFile(root + "/m/n/x.wav"), "old");
        } else {
          EXPECT_FALSE(fs::exists(root + "/m/n/x.wav"));
        }
      }
      if (kind != FaultKind::MakeFolder || at != Start::FileThere) {
        EXPECT_GT(calls, 0u);  // the folders of a file that is there are made already
      }
    }
  }
}

}  // namespace
}  // namespace platform
