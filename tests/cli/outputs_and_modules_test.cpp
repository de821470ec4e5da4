// tonvert-cli as several users run it at once, and as a hostile working
// folder finds it: conversions to one destination, and what code it loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string Cli(const std::string& bin = test::BinDir()) { return Quote(bin + "tonvert-cli"); }

std::string RaWithCodec(const std::string& codec, size_t audioBytes, uint32_t seed) {
  test::RaHeader header;
  header.codecName = codec;
  return test::RaFile(header, test::RandomBytes(audioBytes, seed));
}

// Two conversions of different sources to one destination at the same time:
// each writes a file of its own, so the destination ends as one of their
// WAV files, whole, and nothing else is left in the folder.
TEST(ConcurrentConversions, ToOneDestinationLeaveOneWholeWav) {
  const std::string folder = test::ScratchDir();
  const std::string sources = test::ScratchDir();
  std::string expected[2];
  std::string sourcePaths[2];
  for (int i = 0; i < 2; ++i) {
    sourcePaths[i] = test::WriteFixture("take" + std::to_string(i) + ".ra", RaWithCodec("test", 2000000, 20 + i));
    const std::string alone = sources + "/alone" + std::to_string(i) + ".wav";
    ASSERT_EQ(test::RunCommand(Cli() + " convert -o " + Quote(alone) + " " + Quote(sourcePaths[i]) + " 2>/dev/null"),
              0);
    expected[i] = test::ReadWholeFile(alone);
    ASSERT_GT(expected[i].size(), 2000000u);
  }
  const std::string destination = folder + "/song.wav";
  std::string statuses;
  // --force: each may replace what the other has put there.
  const std::string first = Cli() + " convert --force -o " + destination + " " + sourcePaths[0] + " >/dev/null 2>&1";
  const std::string second = Cli() + " convert --force -o " + destination + " " + sourcePaths[1] + " >/dev/null 2>&1";
  ASSERT_EQ(
      test::RunCommand("sh -c " + Quote(first + " & a=$!; " + second + " & b=$!; wait $a; echo $?; wait $b; echo $?"),
                       &statuses),
      0);
  EXPECT_EQ(statuses, "0\n0\n");
  const std::string result = test::ReadWholeFile(destination);
  EXPECT_TRUE(result == expected[0] || result == expected[1]) << result.size();
  EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"song.wav"});
}

// Modules come from the program's own codec folder only. A module of the
// name the file asks for in the working folder is not loaded, also when the
// library search path has an empty entry (which stands for the working
// folder); the file is refused as having no codec and no output appears.
TEST(CodecLoading, ModuleInTheWorkingFolderIsNotLoaded) {
  const std::string work = test::ScratchDir();
  std::filesystem::copy_file(test::CodecDir() + "ra32test.so", work + "/ra32stray.so");
  const std::string source = test::WriteFixture("stray.ra", RaWithCodec("stray", 40, 3));
  std::string err;
  const int status = test::RunCommand(
      "cd " + Quote(work) + " && LD_LIBRARY_PATH=: " + Cli() + " convert -o out.wav " + Quote(source) + " 2>&1", &err);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("Does not support decompression."), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(work + "/out.wav"));
}

// The program as built finds the real modules but not the test modules,
// which live in the tests' own codec folder.
TEST(CodecLoading, BuiltProgramHasNoTestModules) {
  for (const char* module : {"ra32test.so", "ra32nofree.so", "ra32noflavor.so"}) {
    EXPECT_FALSE(std::filesystem::exists(test::ShippedCodecDir() + module)) << module;
    EXPECT_TRUE(std::filesystem::exists(test::CodecDir() + module)) << module;
  }
  const std::string folder = test::ScratchDir();
  const std::string source = test::WriteFixture("test.ra", RaWithCodec("test", 40, 4));
  std::string err;
  EXPECT_EQ(test::RunCommand(Cli(test::ShippedBinDir()) + " convert -o " + Quote(folder + "/out.wav") + " " +
                                 Quote(source) + " 2>&1",
                             &err),
            1);
  EXPECT_NE(err.find("Does not support decompression."), std::string::npos) << err;
  EXPECT_EQ(test::RunCommand(Cli() + " convert -o " + Quote(folder + "/out.wav") + " " + Quote(source) + " 2>&1", &err),
            0)
      << err;
}

}  // namespace
}  // namespace tonvert
