// The dialog tests run the real widgets on Qt's offscreen platform, with the
// settings where the program keeps them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

#include "ui/settings_store.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  UseSettingsLocation();
  return RUN_ALL_TESTS();
}
