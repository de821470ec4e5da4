// tonvert-cli batch over a --dest folder where someone planted symbolic
// links, run as a program: no link below --dest is followed, whatever the
// options; the --dest folder itself, and convert's -o, follow the link named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::Quote;

// Two 20-byte frames of 16-bit mono for ra32test.so.
std::string SmallRa(uint32_t seed) { return test::RaFile(test::RaHeader{}, test::RandomBytes(40, seed)); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr char kLinkRefused[] = "A symbolic link below the destination folder is not followed: ";

struct Planted {
  const char* what;
  const char* linkName;  // below OUT
  const char* target;    // below "elsewhere"; "" for the folder itself
  const char* source;    // below src, the file whose output the link is in the way of
};

const Planted kPlanted[] = {
    {"a folder link where a mirrored folder goes", "sub", "", "sub/a.ra"},
    {"a file link at an output's name", "top.wav", "precious.conf", "top.ra"},
    {"a dangling link at an output's name", "gone.wav", "none.wav", "gone.ra"},
};

// The file behind the link is never written, replaced or made: the output
// fails with one line naming the link, in the summary and the report too,
// while the rest of the tree is converted; a dangling link is no missing
// file to --skip-existing, and --force replaces no link. A dry run says so
// before.
TEST(PlantedLinks, NoLinkBelowDestIsFollowedWithForceOrSkipExisting) {
  for (const Planted& c : kPlanted) {
    for (const std::string option : {"--force", "--skip-existing"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + option);
      const std::string work = test::ScratchDir();
      fs::create_directories(work + "/src/sub");
      fs::create_directories(work + "/OUT");
      fs::create_directories(work + "/elsewhere");
      test::WriteWholeFile(work + "/src/" + c.source, SmallRa(1));
      test::WriteWholeFile(work + "/src/fine.ra", SmallRa(2));
      test::WriteWholeFile(work + "/elsewhere/precious.conf", "precious");
      const std::string target = work + "/elsewhere" + (std::string(c.target).empty() ? "" : "/") + c.target;
      const std::string link = work + "/OUT/" + c.linkName;
      fs::create_symlink(target, link);
      const std::string line = std::string("src/") + c.source + ": failed: " + kLinkRefused + "OUT/" + c.linkName;

      const CliRun plan = test::RunCli("batch --dry-run -r --dest OUT " + option + " src", work);
      EXPECT_TRUE(Contains(plan.out, std::string("would fail (") + kLinkRefused + "OUT/" + c.linkName + ")"))
          << plan.out;

      const CliRun run = test::RunCli("batch -r --dest OUT " + option + " --report r.jsonl src", work);
      EXPECT_EQ(run.status, 1) << run.out << run.err;
      EXPECT_TRUE(Contains(run.out, line + "\n")) << run.out;
      EXPECT_TRUE(Contains(run.out, "2 files: 1 written, 0 damaged, 1 failed\n")) << run.out;
      const std::string report = test::ReadWholeFile(work + "/r.jsonl");
      EXPECT_TRUE(Contains(report, std::string("\"code\":115,\"message\":\"") + kLinkRefused + "OUT/" + c.linkName))
          << report;
      EXPECT_GT(fs::file_size(work + "/OUT/fine.wav"), 44u);

      EXPECT_EQ(test::FolderEntries(work + "/elsewhere"), std::vector<std::string>{"precious.conf"});
      EXPECT_EQ(test::ReadWholeFile(work + "/elsewhere/precious.conf"), "precious");
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), target);
      std::vector<std::string> left = test::FolderEntries(work + "/OUT");
      EXPECT_EQ(left, (std::vector<std::string>{"fine.wav", c.linkName}));
    }
  }
}

// The --dest folder may itself be a link the user names: it is followed,
// and the searched tree is mirrored below what it leads to; a rerun with
// --skip-existing then skips every file.
TEST(PlantedLinks, TheDestFolderNamedAsALinkIsFollowedAndTheTreeMirroredBelowIt) {
  const std::string work = test::ScratchDir();
  fs::create_directories(work + "/src/a/b");
  fs::create_directories(work + "/real");
  fs::create_directory_symlink("real", work + "/OUT");
  test::WriteWholeFile(work + "/src/top.ra", SmallRa(1));
  test::WriteWholeFile(work + "/src/a/b/deep.ra", SmallRa(2));

  const CliRun run = test::RunCli("batch -r --dest OUT/ src", work);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "2 files: 2 written, 0 damaged, 0 failed\n")) << run.out;
  EXPECT_GT(fs::file_size(work + "/real/top.wav"), 44u);
  EXPECT_GT(fs::file_size(work + "/real/a/b/deep.wav"), 44u);

  const CliRun rerun = test::RunCli("batch -r --dest OUT --skip-existing src", work);
  EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
  EXPECT_TRUE(Contains(rerun.out, "2 files: 0 written, 0 damaged, 0 failed, 2 skipped\n")) << rerun.out;
}

// convert -o names its file itself: a link given there is followed, and
// the file it leads to is replaced while the link stays.
TEST(PlantedLinks, ConvertFollowsTheLinkItsOutputNames) {
  const std::string work = test::ScratchDir();
  test::WriteWholeFile(work + "/in.ra", SmallRa(1));
  test::WriteWholeFile(work + "/target.wav", "old");
  fs::create_symlink("target.wav", work + "/link.wav");
  const CliRun run = test::RunCli("convert -q -f -o link.wav in.ra", work);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(work + "/link.wav"));
  EXPECT_GT(fs::file_size(work + "/target.wav"), 44u);
  EXPECT_EQ(test::FolderEntries(work), (std::vector<std::string>{"in.ra", "link.wav", "target.wav"}));
}

}  // namespace
}  // namespace tonvert
