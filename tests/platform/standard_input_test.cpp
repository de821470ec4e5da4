// Standard input as a file the readers can open by name: a pipe's bytes
// copied to a temporary file that has no name, a file given as it is.
#include "platform/standard_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include <string>
#include <vector>

#include "platform/syscalls.h"
#include "tests/support/test_paths.h"

namespace platform {
namespace {

using tonvert::test::FolderEntries;
using tonvert::test::ReadWholeFile;
using tonvert::test::ScratchDir;
using tonvert::test::WriteWholeFile;

// Standard input replaced by `fd` for the life of the object.
class StandardInputFrom {
 public:
  explicit StandardInputFrom(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StandardInputFrom() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// A pipe that holds `bytes` and is closed for writing: read, it ends.
int PipeHolding(const std::string& bytes) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(ends[1]);
  return ends[0];
}

TEST(StandardInputFile, APipesBytesAreCopiedToAFileWithoutAName) {
  const std::string folder = ScratchDir();
  std::string bytes(40000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const int pipe = PipeHolding(bytes);
  StandardInputFile file;
  {
    StandardInputFrom input(pipe);
    ASSERT_EQ(OpenStandardInputAsFile(folder.c_str(), file), SpoolResult::Ready);
  }
  close(pipe);
  EXPECT_EQ(file.spooled, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(file.folder, folder);
  // Read twice, from its start each time: as a seekable file.
  EXPECT_EQ(ReadWholeFile(file.path), bytes);
  EXPECT_EQ(ReadWholeFile(file.path), bytes);
  EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST(StandardInputFile, AFileIsReadAsItIs) {
  const std::string path = ScratchDir() + "/in.ra";
  WriteWholeFile(path, "abc");
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  StandardInputFile file;
  {
    StandardInputFrom input(fd);
    ASSERT_EQ(OpenStandardInputAsFile("/nonexistent", file), SpoolResult::Ready);
    EXPECT_EQ(ReadWholeFile(file.path), "abc");
  }
  close(fd);
  EXPECT_EQ(file.spooled, 0);
}

ssize_t WriteOnAFullDisk(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

ssize_t ReadThatFails(int, void*, size_t) {
  errno = EIO;
  return -1;
}

// A full disk and a failed read are told apart, each with its reason, and
// leave nothing in the folder.
TEST(StandardInputFile, AFullDiskOrAFailedReadIsToldWithItsReason) {
  struct Case {
    Syscall call;
    SyscallPointer replacement;
    SpoolResult result;
    int reason;
  } cases[] = {
      {Syscall::Write, reinterpret_cast<SyscallPointer>(WriteOnAFullDisk), SpoolResult::SpoolFailed, ENOSPC},
      {Syscall::Read, reinterpret_cast<SyscallPointer>(ReadThatFails), SpoolResult::ReadFailed, EIO},
  };
  for (const Case& c : cases) {
    const std::string folder = ScratchDir();
    const int pipe = PipeHolding("some bytes");
    StandardInputFile file;
    {
      StandardInputFrom input(pipe);
      SetSyscall(c.call, c.replacement);
      EXPECT_EQ(OpenStandardInputAsFile(folder.c_str(), file), c.result);
      ResetSyscalls();
    }
    close(pipe);
    EXPECT_EQ(file.systemError, c.reason);
    EXPECT_TRUE(file.path.empty());
    EXPECT_TRUE(FolderEntries(folder).empty());
  }
  StandardInputFile file;
  const int pipe = PipeHolding("x");
  StandardInputFrom input(pipe);
  EXPECT_EQ(OpenStandardInputAsFile("/nonexistent/folder", file), SpoolResult::SpoolFailed);
  EXPECT_EQ(file.systemError, ENOENT);
  close(pipe);
}

}  // namespace
}  // namespace platform
