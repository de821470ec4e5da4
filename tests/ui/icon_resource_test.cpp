// The three icons are what the buttons and windows need: the application
// picture, a right-pointing triangle (play) and a filled square (stop).
#include <gtest/gtest.h>

#include <QImage>

#include "resources/icons.h"
#include "ui/icon_resource.h"

namespace tonvert {
namespace {

QImage IconImage(int id) { return LoadIconPixmap(id).toImage().convertToFormat(QImage::Format_ARGB32); }

// Counts fully opaque pixels only, so a half-transparent pixel on a smoothed edge does not widen
// the column.
int OpaqueInColumn(const QImage& image, int x) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) count += qAlpha(image.pixel(x, y)) == 255;
  return count;
}

TEST(IconResource, SizesAndUnknownId) {
  EXPECT_EQ(LoadIconPixmap(kIdiApplication).size(), QSize(32, 32));
  EXPECT_EQ(LoadIconPixmap(kIdiPlay).size(), QSize(16, 16));
  EXPECT_EQ(LoadIconPixmap(kIdiStop).size(), QSize(16, 16));
  EXPECT_TRUE(LoadIconPixmap(999).isNull());
}

TEST(IconResource, PlayPointsRightAndStopIsAFilledSquare) {
  const QImage play = IconImage(kIdiPlay);
  int previous = 0, first = -1, last = -1;
  for (int x = 0; x < play.width(); ++x) {
    const int opaque = OpaqueInColumn(play, x);
    if (opaque == 0) continue;
    // The first filled column becomes its own reference; compared with the initial 0 it would fail
    // the check below.
    if (first < 0) first = x, previous = opaque;
    EXPECT_LE(opaque, previous) << "column " << x;  // narrows towards the tip
    previous = opaque;
    last = x;
  }
  // Rules out a plain bar, which also never widens: with a tip of 2 pixels the base needs at least
  // 9.
  EXPECT_GT(OpaqueInColumn(play, first), 4 * OpaqueInColumn(play, last));

  const QImage stop = IconImage(kIdiStop);
  // Starts empty and grows to the bounding box of the opaque pixels.
  QRect filled;
  int opaque = 0;
  for (int y = 0; y < stop.height(); ++y) {
    for (int x = 0; x < stop.width(); ++x) {
      if (qAlpha(stop.pixel(x, y)) == 255) filled |= QRect(x, y, 1, 1), ++opaque;
    }
  }
  EXPECT_EQ(filled.width(), filled.height());
  // A 10 by 10 box with one clear pixel counts 99 instead of 100 and fails.
  EXPECT_EQ(opaque, filled.width() * filled.height());  // no hole
  EXPECT_GE(filled.width(), 8);
}

}  // namespace
}  // namespace tonvert
