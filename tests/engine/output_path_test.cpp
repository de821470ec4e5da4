#include "engine/output_path.h"

#include <gtest/gtest.h>

namespace tonvert {
namespace {

TEST(BuildOutputPath, Cases) {
  struct Case {
    const char* source;
    const char* destination;
    const char* expected;
  } cases[] = {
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
  for (const Case& c : cases) {
    EXPECT_EQ(BuildOutputPath(c.source, c.destination), c.expected) << c.source << " into '" << c.destination << "'";
  }
}

}  // namespace
}  // namespace tonvert
