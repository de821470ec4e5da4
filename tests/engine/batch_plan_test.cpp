// The batch's plan: which files, in which order, under which WAV names, with
// each front end's naming and order.
#include "engine/batch_plan.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

// The last extension decides, so "x.y.rm" counts and "a.ra.txt" does not, and it must match whole,
// which rules out "a.ram". A bare ".ra" has nothing before its dot and is refused as well.
TEST(BatchPlan, RealAudioNamesInAnyCase) {
  for (const char* name : {"a.ra", "a.RA", "a.Rm", "x.y.rm"}) EXPECT_TRUE(IsRealAudioName(name)) << name;
  for (const char* name : {"a.ram", "a.wav", "ra", ".ra", "a.ra.txt", "a_rm"})
    EXPECT_FALSE(IsRealAudioName(name)) << name;
}

// One expected row. ExpectPlan puts its two bases in front of the paths, and `renamed` is true
// where a clash put a number into the WAV name.
struct Planned {
  std::string source;  // below the folder
  std::string wav;
  bool renamed;
};

// The bases are joined as plain text, so they need their own trailing slash; an empty base means
// the rows hold full paths.
void ExpectPlan(const BatchPlan& plan, const std::string& sourceBase, const std::string& wavBase,
                const std::vector<Planned>& expected) {
  // A wrong count ends this helper before the loop can index past `expected`, but the calling test
  // carries on after it.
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
  // Its name would pass as RealAudio, so taking it for a file would make the plan one item too
  // long.
  std::filesystem::create_directory(folder + "/sub.ra");  // a folder, not a file
  for (const char* name : {"song.rm", "b.RA", "song.ra", "notes.txt", "a.ra", "x.take1.rm"}) {
    test::WriteWholeFile(folder + "/" + name, "x");
  }
  // Same file name as one inside the folder, so the two compete for one WAV name once both go to
  // `out`.
  test::WriteWholeFile(dir + "/song.ra", "x");

  // a.ra is reached twice, through its folder and by its own path. The repeat is not dropped: it
  // becomes a second item with a numbered output.
  const BatchPlan plan = PlanBatch({folder, dir + "/song.ra", folder + "/a.ra"}, dir + "/out",
                                   BatchNaming::ReplaceLastExtension, BatchOrder::ByName);
  // Numbers go out in plan order: song.ra takes song.wav, song.rm then gets "song (2).wav", and
  // the song.ra given as a file finds both taken and gets "song (3).wav".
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
  // The clash is found although the two output paths differ as text, and the numbered name still
  // keeps the "/./" spelling of its source. a.rm was not created, so a file given by path is
  // planned without having to exist.
  EXPECT_EQ(beside.items[1].output, folder + "/./a (2).wav");
}

// Cutting at the first dot turns both a.b.ra and a.c.RA into "a", so the second becomes "a
// (2).wav". The leading dot of .h.ra does not count as the cut, or its name would be empty.
TEST(BatchPlan, DialogRaFilesFirstCutAtTheFirstDotWithTheFirstFreeNumber) {
  const std::string folder = test::ScratchDir();
  for (const char* name : {"song.rm", "song.ra", "song (2).ra", "a.b.ra", "a.c.RA", "Z.ra", "z.ra", ".h.ra"}) {
    test::WriteWholeFile(folder + "/" + name, "");
  }
  const BatchPlan plan = PlanBatch({folder}, "", BatchNaming::CutAtFirstDot, BatchOrder::RaThenRm);
  // "song (2).ra" comes before song.rm and claims "song (2).wav" under its own name, so song.rm
  // skips to 3. Z.ra sorts after song.ra, which plain byte order would not do, yet Z.wav and z.wav
  // do not clash.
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
  // A folder with files in it still counts as empty when none of them is RealAudio.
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
  // Access is restored before the check, so the folder does not stay locked whatever the check
  // finds.
  std::filesystem::permissions(dir + "/locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(locked.unreadableFolders, std::vector<std::string>({dir + "/locked"}));
}

// A tree searched: each folder's files in name order, then its subfolders,
// mirrored below the destination; a link to a folder (here one that would
// loop) is not followed, a link to a file is taken.
TEST(BatchPlan, RecursiveSearchMirrorsTheTreeAndFollowsNoFolderLink) {
  const std::string dir = test::ScratchDir();
  const std::string arc = dir + "/arc";
  std::filesystem::create_directories(arc + "/b/c");
  std::filesystem::create_directories(arc + "/-x y");
  std::filesystem::create_directories(arc + "/empty");
  for (const char* name : {"z.ra", "b/c/y.rm", "b/c/y.ra", "b/a.RA", "-x y/caf\xc3\xa9.ra", "b/notes.txt"}) {
    test::WriteWholeFile(arc + "/" + name, "x");
  }
  // The target is relative to the folder holding the link, so it leads from arc/b back to arc, and
  // following it would find the same files again.
  std::filesystem::create_directory_symlink("..", arc + "/b/loop");
  std::filesystem::create_symlink(arc + "/z.ra", arc + "/b/linked.ra");

  const BatchPlan plan =
      PlanBatch({arc}, dir + "/out", BatchNaming::ReplaceLastExtension, BatchOrder::ByName, {.recursive = true});
  // z.ra leads because a folder's own files precede its subfolders, though "-x y" would sort
  // before it. linked.ra is planned under its own name, beside the z.ra it points to.
  ExpectPlan(plan, arc + "/", dir + "/out/",
             {
                 {"z.ra", "z.wav", false},
                 {"-x y/caf\xc3\xa9.ra", "-x y/caf\xc3\xa9.wav", false},
                 {"b/a.RA", "b/a.wav", false},
                 {"b/linked.ra", "b/linked.wav", false},
                 {"b/c/y.ra", "b/c/y.wav", false},
                 {"b/c/y.rm", "b/c/y (2).wav", true},  // the clash rule stays per folder
             });
  // arc/empty lies below the folder that was given, and the search as a whole found files, so it
  // is not reported. Given as the starting folder itself, it is, as the last check shows.
  EXPECT_TRUE(plan.emptyFolders.empty());

  // Without a destination each WAV goes beside its source; without the
  // search only the folder's own files are taken.
  const BatchPlan beside =
      PlanBatch({arc}, "", BatchNaming::ReplaceLastExtension, BatchOrder::ByName, {.recursive = true});
  ASSERT_EQ(beside.items.size(), 6u);
  EXPECT_EQ(beside.items[5].output, arc + "/b/c/y (2).wav");
  // Only z.ra lies directly in arc.
  EXPECT_EQ(PlanBatch({arc}, dir + "/out", BatchNaming::ReplaceLastExtension, BatchOrder::ByName).items.size(), 1u);
  EXPECT_EQ(PlanBatch({arc + "/empty"}, "", BatchNaming::ReplaceLastExtension, BatchOrder::ByName, {.recursive = true})
                .emptyFolders,
            std::vector<std::string>({arc + "/empty"}));
}

// Listed paths keep their folder part below the destination, as given from
// the current folder; "./" at the start goes, ".." is refused.
TEST(BatchPlan, ListedEntriesKeepTheirFolderPartBelowTheDestination) {
  const std::string dir = test::ScratchDir();
  std::filesystem::create_directories(dir + "/many/deep");
  test::WriteWholeFile(dir + "/many/f01.ra", "x");
  test::WriteWholeFile(dir + "/many/deep/f02.rm", "x");
  test::WriteWholeFile(dir + "/many/new\nline.ra", "x");
  // The current folder belongs to the whole process. It is put back before the checks, so that an
  // assertion returning early cannot leave later tests in the scratch folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  BatchSearch search;
  // The entries cover a repeated "./", a doubled slash, a line break inside a name, a path that
  // climbs, an absolute path and a folder.
  search.listed = {"many/f01.ra",         "./many/./deep/f02.rm", ".//many/new\nline.ra",
                   "many/../many/f01.ra", dir + "/many/f01.ra",   "many/deep"};
  const BatchPlan plan = PlanBatch({}, "DEST", BatchNaming::ReplaceLastExtension, BatchOrder::ByName, search);
  const BatchPlan beside = PlanBatch({}, "", BatchNaming::ReplaceLastExtension, BatchOrder::ByName, search);
  std::filesystem::current_path(before);

  // The inner "./" stays in the source but is gone from the output. That is why f02.rm, reached
  // again through many/deep, meets many/deep/f02.wav and gets the number 2.
  ExpectPlan(plan, "", "DEST/",
             {
                 {"many/f01.ra", "many/f01.wav", false},
                 {"many/./deep/f02.rm", "many/deep/f02.wav", false},
                 {"many/new\nline.ra", "many/new\nline.wav", false},
                 {dir + "/many/f01.ra", dir.substr(1) + "/many/f01.wav", false},  // absolute: without the root
                 {"many/deep/f02.rm", "many/deep/f02 (2).wav", true},             // a listed folder's files
             });
  // Refused even though this path would end up inside "many" again.
  EXPECT_EQ(plan.refusedEntries, std::vector<std::string>({"many/../many/f01.ra"}));
  // Beside their sources nothing climbs out of place.
  ASSERT_EQ(beside.items.size(), 6u);
  EXPECT_TRUE(beside.refusedEntries.empty());
  // The path leads back to many/f01.wav, which the first entry has already claimed, hence the
  // number.
  EXPECT_EQ(beside.items[3].output, "many/../many/f01 (2).wav");
}

// The index is written into the output name so that a test can read an item's place in the list
// back from it.
std::vector<BatchItem> ManyItems(size_t count) {
  std::vector<BatchItem> items;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = "arc/" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".ra";
    items.push_back({name, "out/" + std::to_string(i) + ".wav", false});
  }
  return items;
}

// The parts of a list: disjoint, every item in one, in the plan's order,
// balanced, and the same whatever the order of the list.
TEST(BatchPlan, ShardsAreDisjointCompleteBalancedAndIndependentOfTheListOrder) {
  // The last case has more parts than items, so some parts must come out empty.
  for (const auto& [count, parts] :
       std::vector<std::pair<size_t, int>>{{100, 4}, {101, 3}, {1000, 7}, {30, 4}, {2, 5}}) {
    const std::vector<BatchItem> items = ManyItems(count);
    std::vector<BatchItem> reversed(items.rbegin(), items.rend());
    std::map<std::string, int> partOf;
    for (int part = 1; part <= parts; ++part) {
      const std::vector<BatchItem> shard = ShardOfPlan(items, part, parts);
      const std::vector<BatchItem> shardOfReversed = ShardOfPlan(reversed, part, parts);
      // std::equal below takes its length from the first range, so a shorter second one would be
      // read past its end.
      ASSERT_EQ(shard.size(), shardOfReversed.size());
      EXPECT_TRUE(std::equal(shard.begin(), shard.end(), shardOfReversed.rbegin(),
                             [](const BatchItem& a, const BatchItem& b) { return a.source == b.source; }));
      const double even = static_cast<double>(count) / parts;
      // A part may be off by a quarter of the even share, or by one item if that is more: 100
      // items in 4 parts allow 19 to 31 each, while 2 items in 5 parts allow 0 or 1.
      EXPECT_LE(std::abs(static_cast<double>(shard.size()) - even), std::max(1.0, even / 4)) << count << " " << part;
      for (size_t i = 0; i < shard.size(); ++i) {
        EXPECT_TRUE(partOf.emplace(shard[i].source, part).second) << shard[i].source << " in two parts";
        if (i > 0) {
          // Skipping the four characters of "out/" leaves the index, and std::stoi stops at
          // ".wav".
          EXPECT_LT(std::stoi(shard[i - 1].output.substr(4)), std::stoi(shard[i].output.substr(4)));
        }
      }
    }
    // No source was entered twice, so a full count means that no item was left out.
    EXPECT_EQ(partOf.size(), count);
  }
  EXPECT_EQ(ShardOfPlan(ManyItems(200), 1, 1).size(), 200u);
}

}  // namespace
}  // namespace tonvert
