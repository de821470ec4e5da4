// The saved equalizer entry: read when the dialog opens, written at every close.
#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QCoreApplication>
#include <QSettings>
#include <QSlider>
#include <QTest>

#include "core/conversion_state.h"
#include "tests/support/test_paths.h"
#include "tests/ui/dialog_driver.h"
#include "ui/converter_dlg.h"
#include "ui/settings_store.h"

namespace tonvert {
namespace {

using test::RunShown;

class SettingsEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { UseFreshProfile(); }

  // Each case of a table gets a profile file of its own: the settings cache
  // takes a file rewritten with the same size within one tick of the file
  // system's clock for unchanged, so reusing one file could read the entry
  // the previous case wrote back instead of the one stored for this case.
  void UseFreshProfile() { settingsFile_ = test::UseFreshConfigHome(); }

  void Store(const std::string& entry) {
    std::filesystem::create_directories(std::filesystem::path(settingsFile_).parent_path());
    test::WriteWholeFile(settingsFile_, "[Settings]\nCommom=" + entry + "\n");
  }
  std::string Stored() const {
    return QSettings(QString::fromStdString(settingsFile_), QSettings::IniFormat)
        .value("Settings/Commom")
        .toString()
        .toStdString();
  }
  static int Position(const QWidget& dialog, int id) { return test::Control<QSlider>(dialog, id)->value(); }

  std::string settingsFile_;
};

TEST_F(SettingsEntryTest, FirstRunResetsOpensOffAndStoresNeutralEntry) {
  ASSERT_FALSE(std::filesystem::exists(settingsFile_));
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    for (const QSlider* slider : test::EqualizerSliders(dialog)) {
      EXPECT_EQ(slider->value(), 50);
      EXPECT_FALSE(slider->isEnabled());
    }
    EXPECT_FALSE(test::Control<QCheckBox>(dialog, kIdcEqualizerCheck)->isChecked());
    EXPECT_FALSE(State().equalizer.enabled);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  // The folder is created, and the text is written as it stands.
  const std::string file = test::ReadWholeFile(settingsFile_);
  EXPECT_NE(file.find("[Settings]\nCommom=50 50 50 50 50 50 50 50 50 50 50 0\n"), std::string::npos) << file;
}

TEST_F(SettingsEntryTest, StoredEntryOpensInItsOrderAndReachesTheEngine) {
  Store("70 2 3 4 5 6 7 8 9 10 11 1");
  State().curveDirty = false;
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    const int idsInEntryOrder[] = {kIdcPreamp,  kIdcEq8kHz, kIdcEq60Hz,  kIdcEq500Hz, kIdcEq4kHz, kIdcEq2kHz,
                                   kIdcEq250Hz, kIdcEq1kHz, kIdcEq175Hz, kIdcEq16kHz, kIdcEq100Hz};
    const int expected[] = {70, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(Position(dialog, idsInEntryOrder[i]), expected[i]) << idsInEntryOrder[i];
      EXPECT_TRUE(test::Control(dialog, idsInEntryOrder[i])->isEnabled());
    }
    EXPECT_TRUE(test::Control<QCheckBox>(dialog, kIdcEqualizerCheck)->isChecked());
    EXPECT_TRUE(State().equalizer.enabled);
    EXPECT_EQ(State().equalizer.preampPosition, 70);
    EXPECT_EQ(State().equalizer.bandPosition[Band8kHz], 2);
    EXPECT_EQ(State().equalizer.bandPosition[Band60Hz], 3);
    EXPECT_EQ(State().equalizer.bandPosition[Band16kHz], 10);
    EXPECT_EQ(State().equalizer.bandPosition[Band100Hz], 11);
    EXPECT_TRUE(State().curveDirty);
  });
  EXPECT_EQ(Stored(), "70 2 3 4 5 6 7 8 9 10 11 1");
}

TEST_F(SettingsEntryTest, ReadingRulesForUnusualEntries) {
  struct Case {
    const char* stored;
    int preamp, band8kHz, band60Hz;
    bool on;
    const char* storedBack;
  } const cases[] = {
      // Out of range: the slider clamps, and the clamped value is stored back.
      {"50 150 -5 50 50 50 50 50 50 50 50 0", 50, 100, 0, false, "50 100 0 50 50 50 50 50 50 50 50 0"},
      // Any twelfth value other than 0 is on.
      {"50 50 50 50 50 50 50 50 50 50 50 2", 50, 50, 50, true, "50 50 50 50 50 50 50 50 50 50 50 2"},
      // Too few numbers, or text where a number should be: the rest keeps the defaults.
      {"60 40", 60, 40, 50, false, "60 40 50 50 50 50 50 50 50 50 50 0"},
      {"60 40 abc 1 1 1 1 1 1 1 1 1", 60, 40, 50, false, "60 40 50 50 50 50 50 50 50 50 50 0"},
      {"garbage", 50, 50, 50, false, "50 50 50 50 50 50 50 50 50 50 50 0"},
      {"99999999999999999999 1", 50, 50, 50, false, "50 50 50 50 50 50 50 50 50 50 50 0"},
  };
  for (const Case& c : cases) {
    UseFreshProfile();
    Store(c.stored);
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      EXPECT_EQ(Position(dialog, kIdcPreamp), c.preamp) << c.stored;
      EXPECT_EQ(Position(dialog, kIdcEq8kHz), c.band8kHz) << c.stored;
      EXPECT_EQ(Position(dialog, kIdcEq60Hz), c.band60Hz) << c.stored;
      EXPECT_EQ(test::Control<QCheckBox>(dialog, kIdcEqualizerCheck)->isChecked(), c.on) << c.stored;
      EXPECT_EQ(test::Control(dialog, kIdcEq1kHz)->isEnabled(), c.on) << c.stored;
      EXPECT_EQ(State().equalizer.bandPosition[Band8kHz], c.band8kHz) << c.stored;
    });
    EXPECT_EQ(Stored(), c.storedBack) << c.stored;
  }
}

TEST_F(SettingsEntryTest, EveryWayOfClosingWritesTheCurrentPositions) {
  enum class Close { Escape, ExitButton, CloseBox, Enter };
  for (Close how : {Close::Escape, Close::ExitButton, Close::CloseBox, Close::Enter}) {
    UseFreshProfile();
    Store("70 50 50 50 50 50 50 50 50 50 50 1");
    CConverterDlg dialog(nullptr);
    bool closed = false;
    RunShown(dialog, [&] {
      test::Control<QSlider>(dialog, kIdcEq8kHz)->setValue(33);
      switch (how) {
        case Close::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
        case Close::ExitButton: QTest::mouseClick(test::Control(dialog, kIdCancel), Qt::LeftButton); break;
        case Close::CloseBox: dialog.close(); break;
        case Close::Enter: QTest::keyClick(test::Control(dialog, kIdcName), Qt::Key_Return); break;
      }
      closed = !dialog.isVisible();
    });
    EXPECT_TRUE(closed) << static_cast<int>(how);
    EXPECT_EQ(Stored(), "70 33 50 50 50 50 50 50 50 50 50 1") << static_cast<int>(how);
  }
}

// Before start-up has set the location nothing is read or written; after
// it the dialog opens with the stored entry and writes it back at its close.
TEST_F(SettingsEntryTest, StartUpSetsTheLocationThatTheDialogReadsAndWrites) {
  Store("80 50 50 50 50 50 50 50 50 50 50 0");
  QCoreApplication::setOrganizationName(QString());
  {
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] { EXPECT_EQ(Position(dialog, kIdcPreamp), 50); });
  }
  EXPECT_EQ(Stored(), "80 50 50 50 50 50 50 50 50 50 50 0");

  UseSettingsLocation();
  Store("80 40 50 50 50 50 50 50 50 50 50 0");
  QString caption;
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    caption = dialog.windowTitle();
    EXPECT_EQ(Position(dialog, kIdcPreamp), 80);
    test::EqualizerSliders(dialog)[1]->setValue(45);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(caption, "RA decoder (beta version, bld 021798) - FFT 1024 (Pentium-II)");
  EXPECT_EQ(Stored(), "80 45 50 50 50 50 50 50 50 50 50 0");
}

}  // namespace
}  // namespace tonvert
