#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::Quote;

constexpr char kLitter[] = ".tonvert-0123456789abcdef.part";
constexpr char kHeld[] = ".tonvert-fedcba9876543210.part";

std::string SmallRa() {
  test::RaHeader header;
  header.codecName = "test";
  return test::RaFile(header, test::RandomBytes(400, 9));
}

// A batch removes a killed run's temporary from every folder it writes
// into, below --dest or beside the sources, though its children leave the
// folders unread; a temporary that a running job holds locked stays.
TEST(BatchLitter, EachDestinationFolderLosesTheLitterNoJobHolds) {
  for (const bool withDest : {true, false}) {
    SCOPED_TRACE(withDest ? "--dest" : "beside the sources");
    const std::string dir = test::ScratchDir();
    const std::string in = dir + "/in";
    const std::string out = withDest ? dir + "/out" : in;
    for (const char* folder : {"", "/sub"}) {
      std::filesystem::create_directories(in + folder);
      std::filesystem::create_directories(out + folder);
      for (const char* name : {"/a.ra", "/b.ra"}) test::WriteWholeFile(in + folder + name, SmallRa());
      test::WriteWholeFile(out + folder + "/" + kLitter, "left by a killed run");
    }
    const std::string held = out + "/sub/" + kHeld;
    test::WriteWholeFile(held, "being written");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    const test::CliRun run =
        test::RunCli("batch -r -j 2 " + (withDest ? "--dest " + Quote(out) + " " : std::string()) + Quote(in));
    ::close(holder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> top = {"a.wav", "b.wav", "sub"};
    std::vector<std::string> sub = {kHeld, "a.wav", "b.wav"};
    if (!withDest) {
      top = {"a.ra", "a.wav", "b.ra", "b.wav", "sub"};
      sub = {kHeld, "a.ra", "a.wav", "b.ra", "b.wav"};
    }
    EXPECT_EQ(test::FolderEntries(out), top);
    EXPECT_EQ(test::FolderEntries(out + "/sub"), sub);
  }
}

// The batch's child does not read its folder: the litter there is the
// batch's to remove. A convert of its own removes it.
TEST(BatchLitter, AChildLeavesTheFolderUnreadAPlainConvertCleansIt) {
  const std::string source = test::WriteFixture("small.ra", SmallRa());
  for (const bool child : {true, false}) {
    SCOPED_TRACE(child ? "child" : "plain");
    const std::string folder = test::ScratchDir();
    test::WriteWholeFile(folder + "/" + kLitter, "left by a killed run");
    const test::CliRun run = test::RunCli(std::string("convert ") + (child ? "--leave-litter --processors 1 " : "") +
                                          "-o " + Quote(folder + "/a.wav") + " " + Quote(source));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> expected =
        child ? std::vector<std::string>{kLitter, "a.wav"} : std::vector<std::string>{"a.wav"};
    EXPECT_EQ(test::FolderEntries(folder), expected);
  }
}

}  // namespace
}  // namespace tonvert
