#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/syscalls.h"
#include "tests/support/fault_injection.h"
#include "tests/support/test_paths.h"

namespace platform {
namespace {

using tonvert::test::ScratchDir;

TEST(PlatformFile, ReadsToTheEndAndTellsErrorFromEnd) {
  const std::string path = ScratchDir() + "/f";
  tonvert::test::WriteWholeFile(path, "abcdef");
  File* file = FileOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);
  char buffer[8];
  size_t delivered = 0;
  EXPECT_EQ(FileRead(file, buffer, 4, &delivered), FileStatus::Ok);
  EXPECT_EQ(delivered, 4u);
  EXPECT_EQ(FileRead(file, buffer, 8, &delivered), FileStatus::Ok);
  EXPECT_EQ(delivered, 2u);
  EXPECT_EQ(FileRead(file, buffer, 8, &delivered), FileStatus::Ok);
  EXPECT_EQ(delivered, 0u);  // the end of the file
  EXPECT_FALSE(FileHasFailed(file));

  ArmFault(FaultKind::Read, 1);
  EXPECT_EQ(FileRead(file, buffer, 1, &delivered), FileStatus::Error);  // a device error
  DisarmFaults();
  EXPECT_TRUE(FileHasFailed(file));
  EXPECT_EQ(FileLength(file), 6);
  FileClose(file);
}

TEST(PlatformFile, SeekLandsExactlyOrFails) {
  const std::string path = ScratchDir() + "/f";
  tonvert::test::WriteWholeFile(path, "0123456789");
  File* file = FileOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(FileSeek(file, 4, SeekOrigin::Begin));
  EXPECT_TRUE(FileSeek(file, 2, SeekOrigin::Current));
  EXPECT_EQ(FilePosition(file), 6);
  EXPECT_TRUE(FileSeek(file, -1, SeekOrigin::End));
  EXPECT_EQ(FilePosition(file), 9);
  EXPECT_FALSE(FileHasFailed(file));
  EXPECT_FALSE(FileSeek(file, -20, SeekOrigin::Current));
  EXPECT_TRUE(FileHasFailed(file));
  FileClose(file);
}

// Reads go through a buffer; what a caller sees must not depend on where its
// reads and seeks fall against it: small reads, reads larger than it, seeks
// inside and outside it, from every origin, and the end of the file.
TEST(PlatformFile, BufferedReadsAndSeeksDeliverTheFileAsItIs) {
  const std::string path = ScratchDir() + "/f";
  std::string content(300000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7919 % 251);
  tonvert::test::WriteWholeFile(path, content);
  File* file = FileOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);

  struct Step {
    int64_t seek;  // applied before the read unless kNoSeek
    SeekOrigin origin;
    size_t read;
  };
  constexpr int64_t kNoSeek = INT64_MIN;
  const Step steps[] = {
      {kNoSeek, SeekOrigin::Begin, 12},     {kNoSeek, SeekOrigin::Begin, 1},
      {-5, SeekOrigin::Current, 3},         {100, SeekOrigin::Current, 20},
      {65530, SeekOrigin::Begin, 20},       {0, SeekOrigin::Begin, 7},
      {kNoSeek, SeekOrigin::Begin, 100000}, {-70000, SeekOrigin::Current, 70000},
      {200000, SeekOrigin::Begin, 140000},  {-10, SeekOrigin::End, 4},
      {kNoSeek, SeekOrigin::Begin, 50},     {kNoSeek, SeekOrigin::Begin, 50},
      {131072, SeekOrigin::Begin, 65536},   {-65536, SeekOrigin::Current, 1},
      {kNoSeek, SeekOrigin::Begin, 200000}, {kNoSeek, SeekOrigin::Begin, 10},
  };
  int64_t position = 0;
  for (const Step& step : steps) {
    if (step.seek != kNoSeek) {
      ASSERT_TRUE(FileSeek(file, step.seek, step.origin));
      position = step.origin == SeekOrigin::Begin ? step.seek
                 : step.origin == SeekOrigin::End ? int64_t(content.size()) + step.seek
                                                  : position + step.seek;
    }
    SCOPED_TRACE(testing::Message() << "read " << step.read << " at " << position);
    ASSERT_EQ(FilePosition(file), position);
    std::string buffer(step.read, '\0');
    size_t delivered = 0;
    ASSERT_EQ(FileRead(file, buffer.data(), step.read, &delivered), FileStatus::Ok);
    const size_t expected = std::min<size_t>(step.read, content.size() - position);
    ASSERT_EQ(delivered, expected);
    EXPECT_EQ(buffer.substr(0, delivered), content.substr(position, expected));
    position += static_cast<int64_t>(delivered);
  }
  EXPECT_EQ(FilePosition(file), int64_t(content.size()));
  EXPECT_FALSE(FileHasFailed(file));
  FileClose(file);
}

// Readers share a source (two conversions of one file, or an info beside a
// conversion); a program that holds it exclusively keeps it.
TEST(PlatformFile, ReadersShareAFileThatAnExclusiveHolderKeeps) {
  const std::string path = ScratchDir() + "/f";
  tonvert::test::WriteWholeFile(path, "x");
  File* first = FileOpenRead(path.c_str());
  File* second = FileOpenRead(path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(OpenFileCount(), 2);
  FileClose(second);
  FileClose(first);

  const int holder = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_EQ(FileOpenRead(path.c_str()), nullptr);
  ::close(holder);
  File* again = FileOpenRead(path.c_str());
  EXPECT_NE(again, nullptr);
  FileClose(again);
  EXPECT_EQ(OpenFileCount(), 0);
}

// Only a regular file is a source; a FIFO without a writer is refused at
// once instead of blocking the open.
TEST(PlatformFile, OpenForReadingRefusesWhatIsNotARegularFile) {
  const std::string dir = ScratchDir();
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir, dir + "/missing", fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
    EXPECT_EQ(FileOpenRead(path.c_str()), nullptr) << path;
  }
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST(PlatformFile, CreateTruncatesAndAFullDiskIsAFailedWrite) {
  const std::string path = ScratchDir() + "/out";
  tonvert::test::WriteWholeFile(path, "old contents");
  File* out = FileCreate(path.c_str());
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(FileWrite(out, "new", 3));
  FileClose(out);
  EXPECT_EQ(tonvert::test::ReadWholeFile(path), "new");

  File* full = FileCreate("/dev/full");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(FileWrite(full, "x", 1));
  EXPECT_TRUE(FileHasFailed(full));
  FileClose(full);
  EXPECT_EQ(FileCreate((ScratchDir() + "/no/such/folder/out.wav").c_str()), nullptr);
}

// Appending puts each write whole at the end of the file, after what another
// writer of the same file appended meanwhile (a shared report); a missing
// file is made, a folder refused.
TEST(PlatformFile, AppendingPutsEachWriteWholeAtTheEndOfTheFile) {
  const std::string dir = ScratchDir();
  const std::string path = dir + "/report";
  tonvert::test::WriteWholeFile(path, "before\n");
  File* first = FileOpenAppending(path.c_str());
  File* second = FileOpenAppending(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const std::string longLine = std::string(100000, 'x') + "\n";
  EXPECT_TRUE(FileWrite(first, "one\n", 4));
  EXPECT_TRUE(FileWrite(second, longLine.data(), longLine.size()));
  EXPECT_TRUE(FileWrite(first, "three\n", 6));
  EXPECT_TRUE(FileClose(first));
  EXPECT_TRUE(FileClose(second));
  EXPECT_EQ(tonvert::test::ReadWholeFile(path), "before\none\n" + longLine + "three\n");

  File* made = FileOpenAppending((dir + "/new").c_str());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(FileWrite(made, "a", 1));
  FileClose(made);
  EXPECT_EQ(tonvert::test::ReadWholeFile(dir + "/new"), "a");
  int reason = 0;
  EXPECT_EQ(FileOpenAppending(dir.c_str(), &reason), nullptr);
  EXPECT_EQ(reason, EISDIR);
  EXPECT_EQ(OpenFileCount(), 0);
}

// A replacement is a hidden file of its own beside the destination, which
// stays as it was until the commit and after a close without one. Two
// replacements of one path never share their file.
TEST(PlatformFile, ReplacementTakesThePlaceOfTheDestinationOnlyAtCommit) {
  using tonvert::test::FolderEntries;
  using tonvert::test::ReadWholeFile;
  const std::string dir = ScratchDir();
  const std::string path = dir + "/song.wav";
  tonvert::test::WriteWholeFile(path, "old take");
  File* first = FileCreateReplacing(path.c_str());
  File* second = FileCreateReplacing(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(FileWrite(first, "first", 5));
  EXPECT_TRUE(FileWrite(second, "second", 6));
  const std::vector<std::string> during = FolderEntries(dir);
  ASSERT_EQ(during.size(), 3u);
  for (const std::string& name : during) {
    if (name != "song.wav") {
      // A short pattern of its own, so that any name that fits has a temporary that fits.
      EXPECT_EQ(name.rfind(".tonvert-", 0), 0u) << name;
      EXPECT_EQ(name.size(), std::string(".tonvert-0123456789abcdef.part").size()) << name;
    }
  }
  EXPECT_EQ(ReadWholeFile(path), "old take");

  EXPECT_TRUE(FileClose(second));  // not committed: gone
  EXPECT_EQ(FolderEntries(dir).size(), 2u);
  EXPECT_EQ(ReadWholeFile(path), "old take");
  EXPECT_TRUE(FileCommit(first));
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"song.wav"});
  EXPECT_EQ(ReadWholeFile(path), "first");

  // A close that fails (a delayed write error) fails the commit, which then
  // leaves the destination as it was.
  File* failing = FileCreateReplacing(path.c_str());
  ASSERT_NE(failing, nullptr);
  EXPECT_TRUE(FileWrite(failing, "lost", 4));
  ArmFault(FaultKind::Close, 1);
  EXPECT_FALSE(FileCommit(failing));
  DisarmFaults();
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"song.wav"});
  EXPECT_EQ(ReadWholeFile(path), "first");
  EXPECT_EQ(OpenFileCount(), 0);

  EXPECT_EQ(FileCreateReplacing(dir.c_str()), nullptr);
  EXPECT_EQ(FileCreateReplacing((dir + "/no/such/folder/out.wav").c_str()), nullptr);
}

// A replacement's pages go to the disk as it grows, in runs that follow
// each other from the start, so that the commit's flush has little left to
// wait for; the OS refusing that hint fails nothing.
std::vector<std::pair<off_t, off_t>> g_writeBacks;
int RefusedWriteBack(int, off_t offset, off_t length) {
  g_writeBacks.emplace_back(offset, length);
  errno = EIO;
  return -1;
}

TEST(PlatformFile, ReplacementIsSentToTheDiskAsItGrowsAndARefusedHintFailsNothing) {
  const std::string path = ScratchDir() + "/long.wav";
  g_writeBacks.clear();
  SetSyscall(Syscall::WriteBack, reinterpret_cast<SyscallPointer>(RefusedWriteBack));
  File* file = FileCreateReplacing(path.c_str());
  ASSERT_NE(file, nullptr);
  std::vector<char> piece(1 << 20);
  constexpr int kPieces = 20;
  for (int i = 0; i < kPieces; ++i) {
    std::fill(piece.begin(), piece.end(), static_cast<char>('a' + i));
    ASSERT_TRUE(FileWrite(file, piece.data(), piece.size()));
  }
  EXPECT_FALSE(FileHasFailed(file));
  EXPECT_TRUE(FileCommit(file));
  ResetSyscalls();

  ASSERT_GE(g_writeBacks.size(), 2u);
  off_t next = 0;
  for (const auto& [offset, length] : g_writeBacks) {
    EXPECT_EQ(offset, next);
    EXPECT_GT(length, 0);
    next = offset + length;
  }
  EXPECT_LE(next, off_t{kPieces} << 20);
  const std::string written = tonvert::test::ReadWholeFile(path);
  ASSERT_EQ(written.size(), size_t{kPieces} << 20);
  for (int i = 0; i < kPieces; ++i) EXPECT_EQ(written[(size_t{1} << 20) * i + 7], 'a' + i);
}

// A run that was killed leaves its temporary; the next replacement in that
// folder removes such litter, but never a temporary that a running job
// holds locked, nor a file whose name only looks alike.
TEST(PlatformFile, ReplacementRemovesLitterThatNoJobHolds) {
  using tonvert::test::FolderEntries;
  const std::string dir = ScratchDir();
  const std::vector<std::string> litter = {".tonvert-0123456789abcdef.part", ".song.wav.0123456789abcdef.part"};
  const std::vector<std::string> others = {".notes.part", ".tonvert-0123.part", "tonvert-0123456789abcdef.part",
                                           ".tonvert-0123456789ABCDEF.part"};
  for (const std::string& name : litter) tonvert::test::WriteWholeFile(dir + "/" + name, "partial");
  for (const std::string& name : others) tonvert::test::WriteWholeFile(dir + "/" + name, "the user's");
  // Another job's temporary, held as a running job holds it.
  const std::string held = dir + "/.tonvert-fedcba9876543210.part";
  tonvert::test::WriteWholeFile(held, "being written");
  const int heldFd = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
  File* first = FileCreateReplacing((dir + "/a.wav").c_str());
  ASSERT_NE(first, nullptr);
  File* second = FileCreateReplacing((dir + "/b.wav").c_str());  // must not take the first's
  ASSERT_NE(second, nullptr);

  std::vector<std::string> left = FolderEntries(dir);
  for (const std::string& name : litter) EXPECT_EQ(std::count(left.begin(), left.end(), name), 0) << name;
  for (const std::string& name : others) EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name;
  EXPECT_EQ(std::count(left.begin(), left.end(), ".tonvert-fedcba9876543210.part"), 1);
  EXPECT_EQ(left.size(), others.size() + 3);  // and the two replacements' own
  EXPECT_TRUE(FileWrite(first, "a", 1));
  EXPECT_TRUE(FileWrite(second, "b", 1));
  EXPECT_TRUE(FileCommit(first));
  EXPECT_TRUE(FileCommit(second));
  EXPECT_EQ(tonvert::test::ReadWholeFile(dir + "/a.wav"), "a");
  EXPECT_EQ(tonvert::test::ReadWholeFile(dir + "/b.wav"), "b");
  ::close(heldFd);
  EXPECT_EQ(OpenFileCount(), 0);
}

// Without leave to replace, a file at the destination refuses the create,
// and one that another writer put there meanwhile refuses the commit: of
// writers racing to one new name exactly one wins. With leave, the last wins.
TEST(PlatformFile, KeepExistingRefusesAFileThatIsThereAtTheStartOrTheEnd) {
  using tonvert::test::FolderEntries;
  using tonvert::test::ReadWholeFile;
  struct Case {
    ReplaceRule rule;
    bool secondCommits;
    const char* result;
  };
  for (const Case c : {Case{ReplaceRule::KeepExisting, false, "first"}, Case{ReplaceRule::Replace, true, "second"}}) {
    const std::string dir = ScratchDir();
    const std::string path = dir + "/new.wav";
    File* first = FileCreateReplacing(path.c_str(), c.rule);
    File* second = FileCreateReplacing(path.c_str(), c.rule);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(FileWrite(first, "first", 5));
    EXPECT_TRUE(FileWrite(second, "second", 6));
    EXPECT_TRUE(FileCommit(first));
    int reason = 0;
    EXPECT_EQ(FileCommit(second, &reason), c.secondCommits);
    if (!c.secondCommits) {
      EXPECT_EQ(reason, EEXIST);
    }
    EXPECT_EQ(ReadWholeFile(path), c.result);
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"new.wav"});
    if (c.rule == ReplaceRule::KeepExisting) {
      reason = 0;
      EXPECT_EQ(FileCreateReplacing(path.c_str(), c.rule, &reason), nullptr);
      EXPECT_EQ(reason, EEXIST);
    }
  }
  EXPECT_EQ(OpenFileCount(), 0);
}

// Replaced system calls for the commit's steps: a file system without the
// no-replace rename, a failing hard link, no descriptor left for the lock
// holder, a removal that fails.
int RenameWithoutNoReplace(int, const char*, int, const char*, unsigned) {
  errno = EINVAL;
  return -1;
}
int FailingCall() {
  errno = EIO;
  return -1;
}
int LinkFails(int, const char*, int, const char*, int) { return FailingCall(); }
int UnlinkFails(int, const char*, int) { return FailingCall(); }
int NoDescriptorLeft(int) {
  errno = EMFILE;
  return -1;
}

// Where the file system has no no-replace rename, a hard link keeps the
// rule: a new name is taken, an existing one stays; the temporary is gone
// either way. A link or a lock holder that fails fails the commit with
// the OS's reason and leaves the destination as it was.
TEST(PlatformFile, EveryStepOfAKeepExistingCommitFailsCleanly) {
  using tonvert::test::FolderEntries;
  using tonvert::test::ReadWholeFile;
  struct Case {
    const char* what;
    bool destinationThere;
    Syscall replaced;
    SyscallPointer with;
    int reason;  // 0: the commit succeeds
  };
  const Case cases[] = {
      {"a link takes a new name", false, Syscall::Linkat, nullptr, 0},
      {"a link refuses an existing name", true, Syscall::Linkat, nullptr, EEXIST},
      {"the link fails", false, Syscall::Linkat, reinterpret_cast<SyscallPointer>(LinkFails), EIO},
      {"no descriptor for the lock", false, Syscall::Dup, reinterpret_cast<SyscallPointer>(NoDescriptorLeft), EMFILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = ScratchDir();
    const std::string path = dir + "/new.wav";
    File* file = FileCreateReplacing(path.c_str(), ReplaceRule::KeepExisting);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, "new", 3));
    if (c.destinationThere) tonvert::test::WriteWholeFile(path, "the user's");
    SetSyscall(Syscall::Renameat2, reinterpret_cast<SyscallPointer>(RenameWithoutNoReplace));
    SetSyscall(c.replaced, c.with);
    int reason = 0;
    EXPECT_EQ(FileCommit(file, &reason), c.reason == 0);
    ResetSyscalls();
    EXPECT_EQ(reason, c.reason);
    const bool created = c.reason == 0;
    if (created || c.destinationThere) {
      EXPECT_EQ(ReadWholeFile(path), created ? "new" : "the user's");
      EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"new.wav"});
    } else {
      EXPECT_TRUE(FolderEntries(dir).empty());
    }
  }
  EXPECT_EQ(OpenFileCount(), 0);
}

// A temporary whose removal failed is litter like a killed run's: the next
// replacement in its folder removes it.
TEST(PlatformFile, ATemporaryThatCouldNotBeRemovedGoesWithTheNextReplacement) {
  using tonvert::test::FolderEntries;
  const std::string dir = ScratchDir();
  File* abandoned = FileCreateReplacing((dir + "/a.wav").c_str());
  ASSERT_NE(abandoned, nullptr);
  SetSyscall(Syscall::Unlinkat, reinterpret_cast<SyscallPointer>(UnlinkFails));
  FileClose(abandoned);
  ResetSyscalls();
  ASSERT_EQ(FolderEntries(dir).size(), 1u);  // the temporary

  File* next = FileCreateReplacing((dir + "/b.wav").c_str());
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(FileCommit(next));
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"b.wav"});
  EXPECT_EQ(OpenFileCount(), 0);
}

// A replaced file keeps its mode and, where the process may set them (as
// root), its owner and group. A file with a second hard link is replaced,
// not written through: the other link keeps the old contents.
TEST(PlatformFile, ReplacedFileKeepsOwnerAndModeAndOtherLinksTheirContents) {
  const std::string dir = ScratchDir();
  const std::string path = dir + "/song.wav";
  const std::string other = dir + "/other-link.wav";
  tonvert::test::WriteWholeFile(path, "old take");
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  File* file = FileCreateReplacing(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(FileReplacesExisting(file));
  EXPECT_TRUE(FileWrite(file, "new take", 8));
  EXPECT_TRUE(FileCommit(file));
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(tonvert::test::ReadWholeFile(path), "new take");
  EXPECT_EQ(tonvert::test::ReadWholeFile(other), "old take");
  if (!root) std::printf("not root: the owner could only be checked as the writer's own\n");
}

// Any name the folder takes can be written (the temporary's name is short
// whatever the destination's), up to the limit in bytes, in any script; a
// longer one is refused at the create, and the limit can be asked for.
TEST(PlatformFile, NamesUpToTheFolderLimitAreWritten) {
  const std::string dir = ScratchDir();
  EXPECT_EQ(LongestNameAt((dir + "/x.wav").c_str()), 255);
  std::string threeByteScript;
  for (int i = 0; i < 85; ++i) threeByteScript += "\xe3\x81\x82";  // 85 characters, 255 bytes
  for (const std::string& name :
       {std::string(233, 'a'), std::string(251, 'b') + ".wav", threeByteScript, std::string(256, 'c')}) {
    SCOPED_TRACE(name.size());
    const std::string path = dir + "/" + name;
    int reason = 0;
    File* file = FileCreateReplacing(path.c_str(), ReplaceRule::Replace, &reason);
    if (name.size() > 255) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(reason, ENAMETOOLONG);
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, "x", 1));
    EXPECT_TRUE(FileCommit(file));
    EXPECT_EQ(tonvert::test::ReadWholeFile(path), "x");
  }
  EXPECT_EQ(OpenFileCount(), 0);
}

// A file whose absolute path passes PATH_MAX is replaced like any other
// when it is named by a path that does not.
TEST(PlatformFile, ReplacesAFileWhoseAbsolutePathPassesPathMax) {
  char before[PATH_MAX];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir(ScratchDir().c_str()), 0);
  const std::string step(200, 'd');
  for (int depth = 0; depth < 25; ++depth) {
    ASSERT_EQ(::mkdir(step.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(step.c_str()), 0);
  }
  tonvert::test::WriteWholeFile("out.wav", "old");
  ASSERT_EQ(::symlink("out.wav", "link.wav"), 0);
  for (const char* name : {"out.wav", "link.wav"}) {
    File* file = FileCreateReplacing(name);
    EXPECT_NE(file, nullptr) << name;
    if (file == nullptr) continue;
    EXPECT_TRUE(FileWrite(file, name, 3));
    EXPECT_TRUE(FileCommit(file)) << name;
  }
  EXPECT_EQ(tonvert::test::ReadWholeFile("out.wav"), "lin");
  struct stat link;
  EXPECT_EQ(::lstat("link.wav", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(::chdir(before), 0);
}

// A FIFO is opened only once its reader comes, and a stop ends the wait.
TEST(PlatformFile, FifoIsOpenedWhenItsReaderComesOrNotAtAStop) {
  const std::string fifo = ScratchDir() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  File* file = FileCreateReplacing(fifo.c_str(), ReplaceRule::KeepExisting);  // nothing to keep in a pipe
  ASSERT_NE(file, nullptr);
  std::atomic<bool> stop{true};
  EXPECT_FALSE(FileAwaitReader(file, stop));
  EXPECT_TRUE(FileClose(file));

  file = FileCreateReplacing(fifo.c_str());
  ASSERT_NE(file, nullptr);
  std::string read;
  std::thread reader([&] { read = tonvert::test::ReadWholeFile(fifo); });
  stop = false;
  EXPECT_TRUE(FileAwaitReader(file, stop));
  EXPECT_FALSE(FileIsRegular(file));
  EXPECT_TRUE(FileWrite(file, "streamed", 8));
  EXPECT_TRUE(FileCommit(file));
  reader.join();
  EXPECT_EQ(read, "streamed");
  EXPECT_EQ(KindOfPath(fifo.c_str()), PathKind::Pipe);
  EXPECT_EQ(KindOfPath("/dev/null"), PathKind::CharacterDevice);
  EXPECT_EQ(OpenFileCount(), 0);
}

// A source is read without blocking: a file that looks regular but waits for
// data (/proc/kmsg) fails its read rather than holding the program.
TEST(PlatformFile, SourcesAreReadWithoutBlocking) {
  const std::string path = ScratchDir() + "/f";
  tonvert::test::WriteWholeFile(path, "abc");
  File* file = FileOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);
  bool found = false;
  for (int fd = 3; fd < 1024 && !found; ++fd) {
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::readlink(link.c_str(), target, sizeof target - 1) <= 0 || path != target) continue;
    found = true;
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  }
  EXPECT_TRUE(found);
  FileClose(file);
}

TEST(PlatformFile, SameFileComparesTheFilesNotTheNames) {
  const std::string dir = ScratchDir();
  tonvert::test::WriteWholeFile(dir + "/a", "x");
  tonvert::test::WriteWholeFile(dir + "/b", "x");
  EXPECT_TRUE(SameFile((dir + "/a").c_str(), (dir + "/./a").c_str()));
  EXPECT_FALSE(SameFile((dir + "/a").c_str(), (dir + "/b").c_str()));
  EXPECT_FALSE(SameFile((dir + "/a").c_str(), (dir + "/missing").c_str()));
}

}  // namespace
}  // namespace platform
