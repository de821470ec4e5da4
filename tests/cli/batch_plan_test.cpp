// The batch's plan: which files, in which order, under which WAV names.
#include "cli/batch_plan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_paths.h"

namespace tonvert::cli {
namespace {

TEST(BatchPlan, RealAudioNamesInAnyCase) {
  for (const char* name : {"a.ra", "a.RA", "a.Rm", "x.y.rm"}) EXPECT_TRUE(IsRealAudioName(name)) << name;
  // Only the last extension counts, and something must stand before it: .ra alone is refused, as
  // is a.ra.txt.
  for (const char* name : {"a.ram", "a.wav", "ra", ".ra", "a.ra.txt", "a_rm"}) EXPECT_FALSE(IsRealAudioName(name)) << name;
}

TEST(BatchPlan, FolderInNameOrderThenFilesAsGivenWithClashesNumbered) {
  const std::string dir = test::ScratchDir();
  const std::string folder = dir + "/in";
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(folder + "/sub.ra");  // a folder, not a file
  // song.rm is written before song.ra, so a plan in order of creation would not match the rows
  // below.
  for (const char* name : {"song.rm", "b.RA", "song.ra", "notes.txt", "a.ra"}) test::WriteWholeFile(folder + "/" + name, "x");
  test::WriteWholeFile(dir + "/song.ra", "x");

  // The folder's a.ra is given again by name and is not merged: it is planned twice, the second
  // time as a (2).wav. Numbers count up past names already taken, so the third song becomes song
  // (3).wav.
  const BatchPlan plan = PlanBatch({folder, dir + "/song.ra", folder + "/a.ra"}, dir + "/out");
  const struct {
    std::string source;
    std::string wav;
    bool renamed;
  } expected[] = {
      {folder + "/a.ra", dir + "/out/a.wav", false},
      {folder + "/b.RA", dir + "/out/b.wav", false},
      {folder + "/song.ra", dir + "/out/song.wav", false},
      {folder + "/song.rm", dir + "/out/song (2).wav", true},
      {dir + "/song.ra", dir + "/out/song (3).wav", true},
      {folder + "/a.ra", dir + "/out/a (2).wav", true},
  };
  // A wrong count must end the test here: the loop runs to the plan's size and would read past the
  // end of expected.
  ASSERT_EQ(plan.items.size(), std::size(expected));
  for (size_t i = 0; i < plan.items.size(); ++i) {
    EXPECT_EQ(plan.items[i].source, expected[i].source) << i;
    EXPECT_EQ(plan.items[i].destination, expected[i].wav) << i;
    EXPECT_EQ(plan.items[i].renamed, expected[i].renamed) << i;
  }
  EXPECT_TRUE(plan.unreadableFolders.empty());

  // Beside their sources, two spellings of one folder still clash.
  const BatchPlan beside = PlanBatch({folder + "/a.ra", folder + "/./a.rm"}, "");
  // No a.rm was written: a file named outright is planned without having to exist.
  ASSERT_EQ(beside.items.size(), 2u);
  EXPECT_EQ(beside.items[1].destination, folder + "/./a (2).wav");
}

}  // namespace
}  // namespace tonvert::cli
