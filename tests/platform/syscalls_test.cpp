#include "platform/syscalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "tests/support/test_paths.h"

namespace platform {
namespace {

TEST(SyscallTable, EveryEntryIsFoundByItsNameAndStartsReal) {
  for (int i = 0; i < static_cast<int>(Syscall::Count_); ++i) {
    SyscallEntry& entry = SyscallOf(static_cast<Syscall>(i));
    SCOPED_TRACE(entry.name);
    // Comparing addresses also catches two entries with one name, since a lookup can return only
    // one of them.
    EXPECT_EQ(FindSyscall(entry.name), &entry);
    EXPECT_NE(entry.real, nullptr);
    EXPECT_EQ(entry.current.load(), nullptr);
  }
  EXPECT_EQ(FindSyscall("no such call"), nullptr);
}

// Takes read's parameters and return type, because it is installed through a cast that checks
// neither.
ssize_t ReadOfAFullDevice(int, void*, size_t) {
  errno = ENOSPC;
  return -1;
}

// The platform calls what is in the table, keeps the reason that call gave,
// and calls the system again once the entry is reset.
TEST(SyscallTable, AReplacedEntryIsCalledUntilReset) {
  const std::string path = tonvert::test::ScratchDir() + "/f";
  tonvert::test::WriteWholeFile(path, "abcdef");
  char buffer[8];
  size_t delivered = 0;

  SyscallEntry* read = FindSyscall("read");
  ASSERT_NE(read, nullptr);
  read->current = reinterpret_cast<SyscallPointer>(ReadOfAFullDevice);
  // Opening still succeeds, as only the read entry was replaced.
  File* failing = FileOpenRead(path.c_str());
  ASSERT_NE(failing, nullptr);
  EXPECT_EQ(FileRead(failing, buffer, 6, &delivered), FileStatus::Error);
  EXPECT_EQ(FileLastErrno(failing), ENOSPC);
  EXPECT_TRUE(FileHasFailed(failing));
  FileClose(failing);

  ResetSyscalls();
  File* file = FileOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FileRead(file, buffer, 6, &delivered), FileStatus::Ok);
  EXPECT_EQ(std::string(buffer, delivered), "abcdef");
  FileClose(file);
}

}  // namespace
}  // namespace platform
