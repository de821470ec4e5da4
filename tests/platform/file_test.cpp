#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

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
      {kNoSeek, SeekOrigin::Begin, 12},       {kNoSeek, SeekOrigin::Begin, 1},
      {-5, SeekOrigin::Current, 3},           {100, SeekOrigin::Current, 20},
      {65530, SeekOrigin::Begin, 20},         {0, SeekOrigin::Begin, 7},
      {kNoSeek, SeekOrigin::Begin, 100000},   {-70000, SeekOrigin::Current, 70000},
      {200000, SeekOrigin::Begin, 140000},    {-10, SeekOrigin::End, 4},
      {kNoSeek, SeekOrigin::Begin, 50},       {kNoSeek, SeekOrigin::Begin, 50},
      {131072, SeekOrigin::Begin, 65536},     {-65536, SeekOrigin::Current, 1},
      {kNoSeek, SeekOrigin::Begin, 200000},   {kNoSeek, SeekOrigin::Begin, 10},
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
