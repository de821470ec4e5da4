// The batch's plan: which files, in which order, under which WAV names, with
// each front end's naming and order.
#include "engine/batch_plan.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

TEST(BatchPlan, RealAudioNamesInAnyCase) {
  for (const char* name : {"a.ra", "a.RA", "a.Rm", "x.y.rm"}) EXPECT_TRUE(IsRealAudioName(name)) << name;
  for (const char* name : {"a.ram", "a.wav", "ra", ".ra", "a.ra.txt", "a_rm"}) EXPECT_FALSE(IsRealAudioName(name)) << name;
}

struct Planned {
  std::string source;  // below the folder
  std::string wav;
  bool renamed;
};

void ExpectPlan(const BatchPlan& plan, const std::string& sourceBase, const std::string& wavBase,
                const std::vector<Planned>& expected) {
  ASSERT_EQ(plan.items.size(), expected.size());
  for (size_t i = 0; i < plan.items.size(); ++i) {
    EXPECT_EQ(plan.items[i].source, sourceBase + expected[i].source) << i;
    EXPECT_EQ(plan.items[i].output, wavBase + expected[i].wav) << i;
    EXPECT_EQ(plan.items[i].renamed, expected[i].renamed) << i;
  }
}

TEST(BatchPlan, CommandLineFolderInNameOrderThenFilesAsGivenWithClashesNumbered) {
  const std::string dir = test::ScratchDir();
  const std::string folder = dir + "/in";
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(folder + "/sub.ra");  // a folder, not a file
  for (const char* name : {"song.rm", "b.RA", "song.ra", "notes.txt", "a.ra", "x.take1.rm"}) {
    test::WriteWholeFile(folder + "/" + name, "x");
  }
  test::WriteWholeFile(dir + "/song.ra", "x");

  const BatchPlan plan = PlanBatch({folder, dir + "/song.ra", folder + "/a.ra"}, dir + "/out",
                                   BatchNaming::ReplaceLastExtension, BatchOrder::ByName);
  ExpectPlan(plan, "", dir + "/out/",
             {
                 {folder + "/a.ra", "a.wav", false},
                 {folder + "/b.RA", "b.wav", false},
                 {folder + "/song.ra", "song.wav", false},
                 {folder + "/song.rm", "song (2).wav", true},
                 {folder + "/x.take1.rm", "x.take1.wav", false},
                 {dir + "/song.ra", "song (3).wav", true},
                 {folder + "/a.ra", "a (2).wav", true},
             });
  EXPECT_TRUE(plan.unreadableFolders.empty());
  EXPECT_TRUE(plan.emptyFolders.empty());

  // Beside their sources, two spellings of one folder still clash.
  const BatchPlan beside =
      PlanBatch({folder + "/a.ra", folder + "/./a.rm"}, "", BatchNaming::ReplaceLastExtension, BatchOrder::ByName);
  ASSERT_EQ(beside.items.size(), 2u);
  EXPECT_EQ(beside.items[1].output, folder + "/./a (2).wav");
}

TEST(BatchPlan, DialogRaFilesFirstCutAtTheFirstDotWithTheFirstFreeNumber) {
  const std::string folder = test::ScratchDir();
  for (const char* name : {"song.rm", "song.ra", "song (2).ra", "a.b.ra", "a.c.RA", "Z.ra", "z.ra", ".h.ra"}) {
    test::WriteWholeFile(folder + "/" + name, "");
  }
  const BatchPlan plan = PlanBatch({folder}, "", BatchNaming::CutAtFirstDot, BatchOrder::RaThenRm);
  ExpectPlan(plan, folder + "/", folder + "/",
             {
                 {".h.ra", ".h.wav", false},
                 {"a.b.ra", "a.wav", false},
                 {"a.c.RA", "a (2).wav", true},
                 {"song (2).ra", "song (2).wav", false},
                 {"song.ra", "song.wav", false},
                 {"Z.ra", "Z.wav", false},
                 {"z.ra", "z.wav", false},
                 {"song.rm", "song (3).wav", true},
             });
}

TEST(BatchPlan, FoldersThatCannotBeReadOrHoldNothingAreNamed) {
  const std::string dir = test::ScratchDir();
  std::filesystem::create_directory(dir + "/empty");
  test::WriteWholeFile(dir + "/empty/notes.txt", "x");
  for (BatchOrder order : {BatchOrder::ByName, BatchOrder::RaThenRm}) {
    const BatchPlan plan = PlanBatch({dir + "/empty"}, "", BatchNaming::CutAtFirstDot, order);
    EXPECT_TRUE(plan.items.empty());
    EXPECT_EQ(plan.emptyFolders, std::vector<std::string>({dir + "/empty"}));
  }
  if (geteuid() == 0) return;  // root lists any folder
  std::filesystem::create_directory(dir + "/locked");
  std::filesystem::permissions(dir + "/locked", std::filesystem::perms::none);
  const BatchPlan locked = PlanBatch({dir + "/locked"}, "", BatchNaming::CutAtFirstDot, BatchOrder::RaThenRm);
  std::filesystem::permissions(dir + "/locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(locked.unreadableFolders, std::vector<std::string>({dir + "/locked"}));
}

}  // namespace
}  // namespace tonvert
