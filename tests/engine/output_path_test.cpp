#include "engine/output_path.h"

#include <gtest/gtest.h>

namespace tonvert {
namespace {

struct Case {
  const char* source;
  const char* destination;
  const char* expected;
};

template <size_t N>
void ExpectPaths(std::string (*build)(const std::string&, const std::string&), const Case (&cases)[N]) {
  for (const Case& c : cases) {
    EXPECT_EQ(build(c.source, c.destination), c.expected) << c.source << " into '" << c.destination << "'";
  }
}

TEST(BuildOutputPath, Cases) {
  const Case cases[] = {
      // Beside the source: the file name loses everything from its first dot.
      {"/music/a.b.ra", "", "/music/a.wav"},
      {"/my.music/song", "", "/my.music/song.wav"},
      {"/my.music/song.rm", "", "/my.music/song.wav"},
      {"song.ra", "", "song.wav"},
      {"rel/dir.x/take.1.rm", "", "rel/dir.x/take.wav"},
      // A hidden file keeps its leading dot.
      {"/music/.hidden", "", "/music/.hidden.wav"},
      {"/music/.x.ra", "", "/music/.x.wav"},
      {"..x.y.ra", "", "..x.wav"},
      {"/music/.ra", "", "/music/.ra.wav"},
      {"/music/.x.ra", "/out", "/out/.x.wav"},
      // Into a destination folder, with or without its trailing '/'.
      {"/music/a.b.ra", "/out", "/out/a.wav"},
      {"/music/a.b.ra", "/out/", "/out/a.wav"},
      {"/music/a.b.ra", "/", "/a.wav"},
      {"a.ra", "/out", "/out/a.wav"},
      {"/my.music/song", "/d.x", "/d.x/song.wav"},
  };
  ExpectPaths(BuildOutputPath, cases);
}

TEST(BuildOutputPathKeepingDots, Cases) {
  const Case cases[] = {
      // Only the last extension gives way, so two takes keep two names.
      {"song.take1.rm", "", "song.take1.wav"},
      {"song.take2.rm", "", "song.take2.wav"},
      {"/music/a.b.ra", "", "/music/a.b.wav"},
      // A dot that starts the name is not an extension.
      {".hidden.rm", "", ".hidden.wav"},
      {"/music/.hidden", "", "/music/.hidden.wav"},
      {"/music/..rm", "", "/music/..wav"},
      // Dots in folder names stay.
      {"/my.music/song", "", "/my.music/song.wav"},
      {"rel/dir.x/take.1.rm", "", "rel/dir.x/take.1.wav"},
      {"/music/song.", "", "/music/song.wav"},
      // Into a destination folder.
      {"/music/a.b.ra", "/out", "/out/a.b.wav"},
      {"/music/.hidden.rm", "/out/", "/out/.hidden.wav"},
      {"take", "d.x", "d.x/take.wav"},
  };
  ExpectPaths(BuildOutputPathKeepingDots, cases);
}

}  // namespace
}  // namespace tonvert
