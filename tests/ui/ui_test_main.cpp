// The dialog tests run the real widgets on Qt's offscreen platform, inside the
// program's own application object.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "ui/converter_app.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  CConverterApp app(argc, argv);
  return RUN_ALL_TESTS();
}
