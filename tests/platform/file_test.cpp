#include "platform/file.h"

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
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

TEST(PlatformFile, OpenForReadingIsExclusiveAndRefusesFolders) {
  const std::string dir = ScratchDir();
  const std::string path = dir + "/f";
  tonvert::test::WriteWholeFile(path, "x");
  File* first = FileOpenRead(path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FileOpenRead(path.c_str()), nullptr);  // not shared while open
  EXPECT_EQ(OpenFileCount(), 1);
  FileClose(first);
  File* again = FileOpenRead(path.c_str());
  EXPECT_NE(again, nullptr);
  FileClose(again);
  EXPECT_EQ(FileOpenRead(dir.c_str()), nullptr);
  EXPECT_EQ(FileOpenRead((dir + "/missing").c_str()), nullptr);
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
