// The main dialog on the offscreen platform: its look after initialisation,
// the places of its controls, the file information and option list, the
// equalizer panel and the About box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "core/conversion_state.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"
#include "tests/ui/dialog_driver.h"
#include "ui/about_dlg.h"
#include "ui/converter_dlg.h"
#include "ui/dialog_units.h"

namespace tonvert {
namespace {

using test::RunShown;
using test::WhenShown;

// Drives a real CConverterDlg the way a user would: a test builds the dialog, shows it through
// RunShown, finds controls by id, clicks or sets them, and reads back both the widgets and the
// shared State(). Windows that a click opens are answered by WhenShown callbacks, which have to be
// registered before that click. Source files are written as fixtures with chosen header values and
// loaded through the real file dialog by LoadThroughFileDialog. State() outlives a single dialog,
// so a test that sets a flag by hand, such as busy, has to put it back.
constexpr int kBandSliderIds[] = {kIdcEq16kHz, kIdcEq8kHz,  kIdcEq4kHz,  kIdcEq2kHz,  kIdcEq1kHz,
                                  kIdcEq500Hz, kIdcEq250Hz, kIdcEq175Hz, kIdcEq100Hz, kIdcEq60Hz};

// Finds a control as type T and logs its id when there is none. EXPECT is used because a fatal
// ASSERT cannot stand in a function that returns a value; the null pointer therefore still reaches
// the caller.
template <typename T>
T* Item(const QWidget& dialog, int id) {
  T* item = test::Control<T>(dialog, id);
  EXPECT_NE(item, nullptr) << "control " << id;
  return item;
}

QString Text(const QWidget& dialog, int id) { return Item<QLineEdit>(dialog, id)->text(); }
// Looks the control up as a plain widget, so one helper serves buttons, sliders, edits and combo
// boxes.
bool Enabled(const QWidget& dialog, int id) { return test::Control(dialog, id)->isEnabled(); }

// Keeps index order, so comparing the result with a QStringList checks the texts, their order and
// their number at once.
QStringList Entries(const QComboBox* combo) {
  QStringList entries;
  for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
  return entries;
}

// The index of the first entry that starts with `start`, -1 when none does.
int IndexOf(const QComboBox* combo, const QString& start) {
  // A prefix is enough to find an entry in both of its forms: "Make stereo" before a file is
  // loaded, and "Make stereo    : 8000 Hz, ..." after.
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemText(i).startsWith(start)) return i;
  }
  return -1;
}

class ConverterDlgTest : public ::testing::Test {
 protected:
  // Runs before the test body constructs its dialog, so settings stored by another test cannot
  // alter the first-run state that the tests expect, such as the equalizer being off.
  void SetUp() override { test::UseFreshConfigHome(); }
};

TEST_F(ConverterDlgTest, OpensWithInitialTextsOptionsAndStates) {
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    EXPECT_EQ(dialog.windowTitle(), "RA decoder (beta version, bld 021798) - FFT 1024 (Pentium-II)");
    EXPECT_EQ(Text(dialog, kIdcName), "Press 'Load' button to open file");
    EXPECT_EQ(Text(dialog, kIdcFileLength), "N/A");
    for (int id : {kIdcCodec, kIdcInfo, kIdcTitle, kIdcAuthor, kIdcCopyright}) {
      EXPECT_EQ(Text(dialog, id), "<none>") << id;
    }
    for (int id : {kIdcName, kIdcCodec, kIdcFileLength, kIdcInfo, kIdcTitle, kIdcAuthor, kIdcCopyright}) {
      EXPECT_TRUE(Item<QLineEdit>(dialog, id)->isReadOnly()) << id;
    }

    const auto* options = Item<QComboBox>(dialog, kIdcOptions);
    // With no source loaded the entries are bare names; loading one replaces them with entries
    // that state rate, channels and bits.
    EXPECT_EQ(Entries(options), QStringList({"Use original qualilty", "Make stereo", "Resample for CD"}));
    EXPECT_EQ(options->currentIndex(), 0);
    EXPECT_EQ(IndexOf(options, "Make stereo"), 1);
    EXPECT_EQ(IndexOf(options, "Resample for CD"), 2);

    for (int id : {kIdcLoad, kIdcDestination, kIdcBatchConvert, kIdAppAbout, kIdCancel, kIdcOptions, kIdcEqualizerCheck,
                   kIdcEqualizerReset}) {
      EXPECT_TRUE(Enabled(dialog, id)) << id;
    }
    // These three need a loaded source, and none has been loaded yet.
    for (int id : {kIdcConvert, kIdcPlayStop, kIdcPosition}) EXPECT_FALSE(Enabled(dialog, id)) << id;
    // First run: equalizer off, so its eleven sliders are disabled.
    for (int id : kBandSliderIds) EXPECT_FALSE(Enabled(dialog, id)) << id;
    EXPECT_FALSE(Enabled(dialog, kIdcPreamp));

    for (int id : kBandSliderIds) EXPECT_EQ(Item<QSlider>(dialog, id)->tickInterval(), 5) << id;
    EXPECT_EQ(Item<QSlider>(dialog, kIdcPreamp)->tickInterval(), 10);
    EXPECT_EQ(Item<QSlider>(dialog, kIdcPosition)->tickInterval(), 10);
    EXPECT_EQ(Item<QProgressBar>(dialog, kIdcFileProgress)->value(), 0);
    EXPECT_EQ(Item<QProgressBar>(dialog, kIdcBatchProgress)->maximum(), 100);
    for (int id : {kIdcFileProgress, kIdcBatchProgress}) {
      EXPECT_TRUE(Item<QProgressBar>(dialog, id)->isTextVisible()) << id;
      EXPECT_EQ(Item<QProgressBar>(dialog, id)->text(), "0%") << id;
    }

    EXPECT_FALSE(Item<QPushButton>(dialog, kIdcPlayStop)->icon().isNull());
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.focusWidget(), test::Control(dialog, kIdcName));  // the first tab stop
    for (int id : {kIdcName, kIdcOptions, kIdcLoad, kIdCancel, kIdcEqualizerCheck, kIdcEq16kHz, kIdcPreamp}) {
      EXPECT_EQ(test::Control(dialog, id)->focusPolicy(), Qt::StrongFocus) << id;
    }
    // NoFocus keeps these out of the Tab order and stops a click from taking the focus.
    for (int id : {kIdcPosition, kIdcFileProgress, kIdcBatchProgress}) {
      EXPECT_EQ(test::Control(dialog, id)->focusPolicy(), Qt::NoFocus) << id;
    }
  });
}

// Horizontal values are scaled by the base width over 4, vertical ones by the base height over 8.
// In the first row 34 * 6 / 4 = 51 is exact, while 15 * 13 / 8 = 24.375 gives 24. In the third,
// 431 * 7 / 4 = 754.25 gives 754, and sizes of zero stay zero.
TEST(MapDialogRect, ConvertsWithQuarterWidthAndEighthHeightRounded) {
  struct Case {
    QRect units;
    DialogBaseUnits base;
    QRect pixels;
  } const cases[] = {
      {{34, 15, 158, 15}, {6, 13}, {51, 24, 237, 24}},
      {{3, 2, 1, 4}, {6, 13}, {5, 3, 2, 7}},  // 4.5 -> 5, 3.25 -> 3, 1.5 -> 2, 6.5 -> 7
      {{431, 191, 0, 0}, {7, 16}, {754, 382, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(MapDialogRect(c.units, c.base), c.pixels) << c.units.x();
}

// Dialog units in pixels: a quarter of the character width horizontally, an
// eighth of its height vertically, rounded to the nearest pixel.
int InPixels(int units, int baseUnit, int divisor) {
  // The division is done in double because an integer one would drop the fraction: 3 * 6 / 4 is
  // 4.5 and has to become 5, not 4. The placement test calculates with this helper and not with
  // MapDialogRect, so a mistake in that function cannot cancel itself out.
  return static_cast<int>(std::lround(static_cast<double>(units) * baseUnit / divisor));
}

// The layout of the main dialog in dialog units: x, y, width, height.
struct PlacedControl {
  int id;
  QRect units;
};
// Tops of the ten band rows. They are listed, not calculated, because the spacing is uneven: 11
// units between the first rows, 13 from 68 to 81, then 12, and 11 again at the end.
constexpr int kBandRowY[] = {24, 35, 46, 57, 68, 81, 93, 105, 117, 128};

// Holds 21 controls written out one by one plus the ten band sliders appended by the loop, 31 in
// all, the number that the placement test checks.
std::vector<PlacedControl> MainDialogLayout() {
  std::vector<PlacedControl> layout = {
      {kIdcName, {34, 15, 158, 15}},           {kIdcCodec, {34, 35, 57, 12}},
      {kIdcFileLength, {140, 34, 52, 14}},     {kIdcInfo, {34, 51, 158, 14}},
      {kIdcTitle, {34, 69, 158, 14}},          {kIdcAuthor, {34, 87, 158, 14}},
      {kIdcCopyright, {34, 104, 158, 14}},     {kIdcOptions, {34, 126, 158, 76}},
      {kIdcLoad, {211, 20, 70, 14}},           {kIdcConvert, {211, 38, 69, 14}},
      {kIdcDestination, {211, 57, 69, 14}},    {kIdcBatchConvert, {211, 76, 70, 14}},
      {kIdAppAbout, {211, 96, 69, 14}},        {kIdCancel, {211, 115, 69, 14}},
      {kIdcEqualizerCheck, {299, 13, 84, 10}}, {kIdcEqualizerReset, {387, 11, 32, 13}},
      {kIdcPreamp, {296, 140, 100, 11}},       {kIdcPlayStop, {293, 168, 20, 17}},
      {kIdcPosition, {318, 169, 108, 17}},     {kIdcFileProgress, {33, 169, 158, 14}},
      {kIdcBatchProgress, {204, 169, 83, 14}},
  };
  // The order matters: the index of an id here is also its index in kBandRowY.
  const int bandsFromTheTop[] = {kIdcEq16kHz, kIdcEq8kHz,  kIdcEq4kHz,  kIdcEq2kHz,  kIdcEq1kHz,
                                 kIdcEq500Hz, kIdcEq250Hz, kIdcEq175Hz, kIdcEq100Hz, kIdcEq60Hz};
  // Bands differ only in y: 16 kHz stands at 24 and 60 Hz at 128, each at x 296, 100 wide and 11
  // high.
  for (int row = 0; row < 10; ++row) layout.push_back({bandsFromTheTop[row], {296, kBandRowY[row], 100, 11}});
  return layout;
}

// The dialog is not shown here, so its size and the geometry of its controls have to be final once
// the constructor returns.
TEST_F(ConverterDlgTest, PlacesEveryControlWhereTheLayoutPutsIt) {
  CConverterDlg dialog(nullptr);
  EXPECT_EQ(dialog.font().pointSize(), 8);
  const QFontMetrics metrics(dialog.font());
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Dividing by 52.0 keeps the fraction for the rounding: an advance of 338 is 6.5 per letter and
  // gives 7, where integer division would give 6.
  const DialogBaseUnits base{static_cast<int>(std::lround(letters / 52.0)),
                             metrics.height()};  // the mean advance of the 52 letters

  EXPECT_EQ(dialog.size(), QSize(InPixels(431, base.x, 4), InPixels(191, base.y, 8)));
  const std::vector<PlacedControl> layout = MainDialogLayout();
  for (const PlacedControl& control : layout) {
    const QRect& u = control.units;
    const QRect expected(InPixels(u.x(), base.x, 4), InPixels(u.y(), base.y, 8), InPixels(u.width(), base.x, 4),
                         InPixels(u.height(), base.y, 8));
    QWidget* widget = test::Control(dialog, control.id);
    // Ends the test at a missing control, before its geometry is read through a null pointer.
    ASSERT_NE(widget, nullptr) << "control " << control.id;
    const QRect actual = widget->geometry();
    if (control.id == kIdcOptions) {
      EXPECT_EQ(actual.topLeft(), expected.topLeft());  // its layout height includes the list
      EXPECT_EQ(actual.width(), expected.width());
    } else {
      EXPECT_EQ(actual, expected) << "control " << control.id;
    }
  }
  // Guards the table itself: a row lost from it would otherwise just leave one control unchecked.
  EXPECT_EQ(layout.size(), 31u);
  // Spot check against the numbers of the layout: edit 1000 at 34, 15.
  EXPECT_EQ(test::Control(dialog, kIdcName)->pos(), QPoint((34 * base.x + 2) / 4, (15 * base.y + 4) / 8));
}

// A .ra file of that format, 28.8 at 8000 bps, with texts in Windows-1252,
// its header's dataSize as given and `audioBytes` of audio.
std::string SourceFile(uint16_t channels, uint16_t sampleRate, uint16_t bits, uint32_t dataSize,
                       size_t audioBytes = 400) {
  test::RaHeader header;
  header.channels = channels;
  header.sampleRate = sampleRate;
  header.bitsPerSample = bits;
  header.dataSize = dataSize;
  header.bitRateValue = 60000;  // the header stores 7.5 times the bit rate
  header.codecName = "test";    // a codec of any format: 28.8 would be read as 8000 Hz mono
  // Bytes 0x93 and 0x94 are curly quotes in Windows-1252 but control characters in Latin-1, so
  // this title tells the two decodings apart.
  header.title = "Caf\xE9 \x93Live\x94";
  header.author = "Someone";
  header.copyright = "\xA9 1998";
  return test::WriteFixture("source.ra", test::RaFile(header, std::string(audioBytes, '\0')));
}

// Declared ahead of its definition, which stands in a later block of the same unnamed namespace,
// because the next test already calls it.
void LoadThroughFileDialog(CConverterDlg& dialog, const std::string& path);

TEST_F(ConverterDlgTest, ShowsFileInfoAndOptionsOfLoadedSource) {
  // The rows, and with them all three source files, are built before the loop loads the first one,
  // so each row needs a path of its own although SourceFile passes the same name each time.
  struct Case {
    std::string source;
    const char* infoText;
    // Comes from the size on disk: the first file holds 400 bytes of audio after its header and
    // shows 0 KBytes, although its dataSize of 10240 would make 10.
    const char* fileLength;
    // A conversion that would change nothing has no entry. Mono at 8000 Hz gets all three, stereo
    // at 22050 Hz loses "Make stereo", and 16-bit stereo at 44100 Hz keeps only "Use original".
    QStringList entries;
    // After a load "Resample for CD" is selected wherever it exists. A value of -1 means no
    // selection in the first field and no such entry in the other two.
    int selected, makeStereoIndex, resampleIndex;
  } const cases[] = {
      // The length shown is the file's on disk, not its header's dataSize.
      {SourceFile(1, 8000, 16, 10240),
       " 8000 bps, 8000 Hz, 16 bits/sample,  Mono ",
       "0 KBytes",
       {"Use original   : 8000 Hz, Mono, 16 bits/sample", "Make stereo    : 8000 Hz, Stereo, 16 bits/sample",
        "Resample for CD: 44100 Hz, Stereo, 16 bits/sample"},
       2,
       1,
       2},
      {SourceFile(2, 22050, 16, 1023, 2100),
       " 8000 bps, 22050 Hz, 16 bits/sample,  Stereo ",
       "2 KBytes",
       {"Use original   : 22050 Hz, Stereo, 16 bits/sample", "Resample for CD: 44100 Hz, Stereo, 16 bits/sample"},
       1,
       -1,
       1},
      {SourceFile(2, 44100, 16, 0xFFFFFFFF, 5200),
       " 8000 bps, 44100 Hz, 16 bits/sample,  Stereo ",
       "5 KBytes",
       {"Use original   : 44100 Hz, Stereo, 16 bits/sample"},
       -1,
       -1,
       -1},
  };
  for (const Case& c : cases) {
    // A new dialog for each row, so that no text or option left by the previous file can satisfy a
    // check.
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      LoadThroughFileDialog(dialog, c.source);
      EXPECT_EQ(Text(dialog, kIdcInfo), c.infoText);
      EXPECT_EQ(Text(dialog, kIdcFileLength), c.fileLength);
      EXPECT_EQ(Text(dialog, kIdcCodec), "test");
      EXPECT_EQ(Text(dialog, kIdcTitle), "Café “Live”");  // decoded as Windows-1252
      EXPECT_EQ(Text(dialog, kIdcAuthor), "Someone");
      EXPECT_EQ(Text(dialog, kIdcCopyright), "© 1998");
      EXPECT_EQ(test::ShownPath(dialog), QString::fromStdString(c.source));
      const auto* options = Item<QComboBox>(dialog, kIdcOptions);
      EXPECT_EQ(Entries(options), c.entries);
      EXPECT_EQ(options->currentIndex(), c.selected);
      EXPECT_EQ(IndexOf(options, "Make stereo"), c.makeStereoIndex);
      EXPECT_EQ(IndexOf(options, "Resample for CD"), c.resampleIndex);
      EXPECT_TRUE(options->isEnabled());
    });
  }
}

TEST_F(ConverterDlgTest, ResetMovesSlidersToNeutralAndKeepsThemDisabledWhenOff) {
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    // A disabled slider refuses the user's input but still accepts setValue, so the sliders can be
    // moved off neutral while the equalizer is off.
    for (QSlider* slider : test::EqualizerSliders(dialog)) slider->setValue(80);
    QTest::mouseClick(test::Control(dialog, kIdcEqualizerReset), Qt::LeftButton);
    for (QSlider* slider : test::EqualizerSliders(dialog)) {
      EXPECT_EQ(slider->value(), 50);
      EXPECT_FALSE(slider->isEnabled());
    }
    // Reset changes positions only; it must not switch the equalizer on.
    EXPECT_FALSE(Item<QCheckBox>(dialog, kIdcEqualizerCheck)->isChecked());
    // The shared state has to agree with the sliders again, even while the equalizer is off.
    EXPECT_EQ(State().equalizer.bandPosition[Band16kHz], 50);
  });
}

TEST_F(ConverterDlgTest, TurningEqualizerOnWhileIdleSelectsResampleForCd) {
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    auto* options = Item<QComboBox>(dialog, kIdcOptions);
    // Starts from an entry other than the expected one, so that the move to index 2 can only come
    // from the click.
    options->setCurrentIndex(1);  // "Make stereo"
    // Cleared by hand so that the flag found set further down was raised by the click and not by
    // the dialog's construction.
    State().curveDirty = false;
    QTest::mouseClick(test::Control(dialog, kIdcEqualizerCheck), Qt::LeftButton);
    EXPECT_EQ(options->currentIndex(), 2);
    EXPECT_EQ(test::EqualizerChecked(dialog), 1);
    EXPECT_TRUE(Item<QCheckBox>(dialog, kIdcEqualizerCheck)->isChecked());
    for (QSlider* slider : test::EqualizerSliders(dialog)) EXPECT_TRUE(slider->isEnabled());
    EXPECT_TRUE(State().equalizer.enabled);
    EXPECT_TRUE(State().curveDirty);

    // Moving a slider reaches the engine at once.
    State().curveDirty = false;
    // A single band away from neutral shows that the slider is wired to its own entry in
    // bandPosition.
    Item<QSlider>(dialog, kIdcEq250Hz)->setValue(72);
    EXPECT_EQ(State().equalizer.bandPosition[Band250Hz], 72);
    EXPECT_TRUE(State().curveDirty);

    // The second click takes the other branch: the equalizer goes off and its sliders are disabled
    // again.
    QTest::mouseClick(test::Control(dialog, kIdcEqualizerCheck), Qt::LeftButton);
    EXPECT_EQ(test::EqualizerChecked(dialog), 0);
    EXPECT_FALSE(State().equalizer.enabled);
    for (QSlider* slider : test::EqualizerSliders(dialog)) EXPECT_FALSE(slider->isEnabled());
  });
}

TEST_F(ConverterDlgTest, TurningEqualizerOnDuringAnotherJobIsRefused) {
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    Item<QComboBox>(dialog, kIdcOptions)->setCurrentIndex(0);
    // Setting the flag is enough to make the dialog believe that a job runs; no conversion is
    // started. The option has to be one other than "Resample for CD", hence index 0 above.
    State().busy = true;
    QString title, text;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      EXPECT_EQ(box->parentWidget(), &dialog);
    });
    QTest::mouseClick(test::Control(dialog, kIdcEqualizerCheck), Qt::LeftButton);
    // State() is shared with the tests that follow, and a flag left set would make them meet a
    // busy program.
    State().busy = false;
    // Title and text can be compared without waiting, because the box has been shown and handled
    // by the time mouseClick returns.
    EXPECT_EQ(title, "TONVERT");
    EXPECT_EQ(text, "Equalizer is for 'Resample for CD' only.");
    // A refused click leaves no trace: the dialog's own flag, the check box, the chosen option and
    // the disabled sliders are all as they were before it.
    EXPECT_EQ(test::EqualizerChecked(dialog), 0);
    EXPECT_FALSE(Item<QCheckBox>(dialog, kIdcEqualizerCheck)->isChecked());
    EXPECT_EQ(Item<QComboBox>(dialog, kIdcOptions)->currentIndex(), 0);
    for (QSlider* slider : test::EqualizerSliders(dialog)) EXPECT_FALSE(slider->isEnabled());
  });
}

TEST_F(ConverterDlgTest, EqualizerOnForSourceWithoutResampleEntryClearsSelection) {
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    LoadThroughFileDialog(dialog, SourceFile(2, 44100, 16, 0));
    // Loading this source leaves nothing selected, so an entry is chosen first; without this step
    // the -1 expected below would hold even if the click did nothing.
    Item<QComboBox>(dialog, kIdcOptions)->setCurrentIndex(0);
    QTest::mouseClick(test::Control(dialog, kIdcEqualizerCheck), Qt::LeftButton);
    // The click selects "Resample for CD" by its index, and a source that is 44100 Hz stereo
    // already has no such entry. The equalizer still goes on.
    EXPECT_EQ(Item<QComboBox>(dialog, kIdcOptions)->currentIndex(), -1);
    EXPECT_EQ(test::EqualizerChecked(dialog), 1);
  });
}

TEST_F(ConverterDlgTest, AboutButtonOpensAboutBoxOwnedByTheDialog) {
  enum class Close { OkButton, Escape, CloseBox };
  // Each way of closing gets its own main dialog, so one that wrongly closed its owner could not
  // affect the next.
  for (Close how : {Close::OkButton, Close::Escape, Close::CloseBox}) {
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      // The checks on the About box live in a callback. If the box never opened they would be
      // skipped without a failure, so this flag records that they ran.
      bool seen = false;
      WhenShown<CAboutDlg>([&](CAboutDlg* about) {
        seen = true;
        EXPECT_EQ(about->windowTitle(), "About tonvert");
        EXPECT_EQ(about->parentWidget(), &dialog);
        // Window modality blocks the owner alone, not every window of the program.
        EXPECT_EQ(about->windowModality(), Qt::WindowModal);
        QStringList labels;
        for (const QLabel* label : about->findChildren<QLabel*>()) {
          labels << label->text();
          // The size hint is the width that the text needs; a label narrower than that would cut
          // it off.
          EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();  // shown whole
        }
        EXPECT_TRUE(labels.contains("Tonvert beta version (bld 021798)"));
        EXPECT_TRUE(labels.contains("TonVert " TONVERT_VERSION ", GPL-3.0-or-later")) << labels.join('|').toStdString();
        for (int id : {kIdcContact, kIdcWebPage}) {
          EXPECT_TRUE(Item<QLineEdit>(*about, id)->isReadOnly());
        }
        EXPECT_EQ(Text(*about, kIdcContact), "dev@zefo.example");
        EXPECT_EQ(Text(*about, kIdcWebPage), "http://www.zefo.example/tonvert/");
        switch (how) {
          case Close::OkButton: QTest::mouseClick(test::Control(*about, kIdOk), Qt::LeftButton); break;
          case Close::Escape: QTest::keyClick(about, Qt::Key_Escape); break;
          case Close::CloseBox: about->close(); break;
        }
        // Checked inside the callback, so the box has to be gone as soon as the click, key or
        // close call returns.
        EXPECT_FALSE(about->isVisible());
      });
      QTest::mouseClick(test::Control(dialog, kIdAppAbout), Qt::LeftButton);
      EXPECT_TRUE(seen);
      EXPECT_TRUE(dialog.isVisible());  // closing the About box leaves the dialog open
    });
  }
}

}  // namespace
}  // namespace tonvert

namespace tonvert {
namespace {

TEST_F(ConverterDlgTest, EnterPressesTheFocusedButtonInsteadOfClosing) {
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    // Moves one slider off the neutral 50, so that the return to 50 proves that the key pressed
    // Reset.
    Item<QSlider>(dialog, kIdcEq2kHz)->setValue(90);
    test::Control(dialog, kIdcEqualizerReset)->setFocus();
    QTest::keyClick(test::Control(dialog, kIdcEqualizerReset), Qt::Key_Return);
    EXPECT_EQ(Item<QSlider>(dialog, kIdcEq2kHz)->value(), 50);
    // Enter in a dialog commonly triggers its default button; here it has to reach the focused one
    // and leave the window open.
    EXPECT_TRUE(dialog.isVisible());
  });
}

}  // namespace
}  // namespace tonvert

namespace tonvert {
namespace {

// Runs the Load command and answers its file dialog with `path`, or cancels
// it when `path` is empty.
void LoadThroughFileDialog(CConverterDlg& dialog, const std::string& path) {
  // Registered before the click at the end of the function, because the picker opens during that
  // click. The path is captured by value, so the callback does not depend on the caller's string.
  WhenShown<QFileDialog>([path](QFileDialog* picker) {
    EXPECT_EQ(picker->windowTitle(), "Open RealAudio file");
    EXPECT_EQ(picker->nameFilters().size(), 2);
    EXPECT_EQ(picker->defaultSuffix(), "ra");
    if (path.empty()) {
      picker->reject();
    } else {
      picker->selectFile(QString::fromStdString(path));
      // accept is protected in QFileDialog, so it is called by name through the meta-object
      // system.
      QMetaObject::invokeMethod(picker, "accept");
    }
  });
  QTest::mouseClick(test::Control(dialog, kIdcLoad), Qt::LeftButton);
}

// Stereo at 22050 Hz gives two options, "Use original" at index 0 and "Resample for CD" at index
// 1; the tests that load this file rely on that count.
std::string StereoSourceFile() {
  test::RaHeader header;
  header.channels = 2;
  header.sampleRate = 22050;
  header.bitRateValue = 240000;  // the header stores 7.5 times the bit rate: 32000 bps
  header.dataSize = 20480;
  header.codecName = "dnet";
  header.title = "Caf\xE9";
  header.author = "An author";
  header.copyright = "\xA9 1998";
  return test::WriteFixture("good.ra", test::RaFile(header, std::string(400, '\0')));
}

TEST_F(ConverterDlgTest, LoadShowsTheFileAndEnablesItsCommands) {
  const std::string path = StereoSourceFile();
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    LoadThroughFileDialog(dialog, path);
    EXPECT_EQ(test::ShownPath(dialog), QString::fromStdString(path));
    EXPECT_EQ(Text(dialog, kIdcCodec), "dnet");
    EXPECT_EQ(Text(dialog, kIdcTitle), "Café");
    EXPECT_EQ(Text(dialog, kIdcCopyright), "© 1998");
    EXPECT_EQ(Text(dialog, kIdcInfo), " 32000 bps, 22050 Hz, 16 bits/sample,  Stereo ");
    EXPECT_EQ(Item<QComboBox>(dialog, kIdcOptions)->count(), 2);
    // "Resample for CD", which takes index 1 here because a stereo source has no "Make stereo"
    // entry.
    EXPECT_EQ(Item<QComboBox>(dialog, kIdcOptions)->currentIndex(), 1);
    EXPECT_TRUE(Enabled(dialog, kIdcConvert));
    EXPECT_TRUE(Enabled(dialog, kIdcPlayStop));
  });
}

// The name field shows the end of a long path, where the file's name is;
// the whole path is its tooltip.
TEST_F(ConverterDlgTest, ALongPathLosesItsMiddleSoThatTheFileNameShows) {
  const std::string shortPath = StereoSourceFile();
  // Two nested folders of 80 characters make the path too long for the field, while each name
  // stays below the 255 bytes that common file systems allow.
  const std::string folder = test::ScratchDir() + "/" + std::string(80, 'f') + "/" + std::string(80, 'g');
  std::filesystem::create_directories(folder);
  const std::string longPath = folder + "/the file name.ra";
  std::filesystem::copy_file(shortPath, longPath, std::filesystem::copy_options::overwrite_existing);
  for (const std::string& path : {shortPath, longPath}) {
    SCOPED_TRACE(path);
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      LoadThroughFileDialog(dialog, path);
      const auto* field = Item<QLineEdit>(dialog, kIdcName);
      const QString whole = QString::fromStdString(path);
      EXPECT_EQ(field->toolTip(), whole);
      // The shortened text has to fit inside the field, or the edit would scroll and hide one of
      // its ends.
      EXPECT_LT(field->fontMetrics().horizontalAdvance(field->text()), field->contentsRect().width());
      // A line edit scrolls to keep its cursor visible, so position 0 makes it show the text from
      // the start.
      EXPECT_EQ(field->cursorPosition(), 0);
      // How long the short path is depends on where the scratch folder lies. The full text is
      // demanded only if it takes less than half of the field, which leaves ample room whatever
      // margin the dialog keeps.
      const bool fitsWhole = field->fontMetrics().horizontalAdvance(whole) < field->contentsRect().width() / 2;
      if (path == longPath) {
        EXPECT_TRUE(field->text().endsWith("/the file name.ra")) << field->text().toStdString();
        // Only the middle is cut, so the first characters of the path survive as well as the
        // file's name.
        EXPECT_TRUE(field->text().startsWith(whole.left(4))) << field->text().toStdString();
        EXPECT_TRUE(field->text().contains(QChar(0x2026))) << field->text().toStdString();  // the ellipsis
      } else if (fitsWhole) {
        EXPECT_EQ(field->text(), whole);
      }
    });
  }
}

// RealAudio 1.0 and version-5 files show with their texts (UTF-8 ones as
// UTF-8), and their option lists follow the same rules.
TEST_F(ConverterDlgTest, LoadShowsVersion3AndVersion5Files) {
  test::RaVersion3 v3;
  v3.title = "Old news";
  v3.author = "M\xFCller";
  v3.copyright = "\xA9 1995";
  const std::string v3Path = test::WriteFixture("v3.ra", test::RaVersion3File(v3, std::string(200, '\0')));
  test::RaHeader v5 = test::Version5Header();
  v5.codecName = "cook";
  v5.interleaverId = "genr";
  v5.interleaveFactor = 16;
  v5.frameSize = 465;
  v5.extra44 = 93u << 16;
  v5.sampleRate = 44100;
  v5.channels = 2;
  // The length is given because the data contains zero bytes; built from the pointer alone, the
  // string would end at the first of them.
  v5.codecData = std::string("\x01\x00\x00\x03\x08\x00\x00\x20\x00\x00\x00\x00\x00\x02\x00\x04", 16);
  // The literal is split because a hex escape takes every hex digit that follows: without the
  // break, the "e" of "e aus" would be read as part of \x9F.
  v5.title =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln";
  v5.author = "Someone";
  // No audio follows the header, and the file still loads and enables Convert.
  const std::string v5Path = test::WriteFixture("v5.ra", test::RaFile(v5, ""));
  CConverterDlg dialog(nullptr);
  // Both files go through one dialog, so the second load also shows that texts and options of the
  // first are replaced: the list shrinks from three entries to one.
  RunShown(dialog, [&] {
    LoadThroughFileDialog(dialog, v3Path);
    EXPECT_EQ(Text(dialog, kIdcCodec), "lpcJ");
    EXPECT_EQ(Text(dialog, kIdcTitle), "Old news");
    EXPECT_EQ(Text(dialog, kIdcAuthor), "Müller");
    EXPECT_EQ(Text(dialog, kIdcCopyright), "© 1995");
    EXPECT_EQ(Text(dialog, kIdcInfo), " 8000 bps, 8000 Hz, 16 bits/sample,  Mono ");
    EXPECT_EQ(Item<QComboBox>(dialog, kIdcOptions)->count(), 3);
    // "Resample for CD", third in the full list that a mono source gets.
    EXPECT_EQ(Item<QComboBox>(dialog, kIdcOptions)->currentIndex(), 2);

    LoadThroughFileDialog(dialog, v5Path);
    EXPECT_EQ(Text(dialog, kIdcCodec), "cook");
    EXPECT_EQ(Text(dialog, kIdcTitle), "Grüße aus Köln");
    EXPECT_EQ(Text(dialog, kIdcAuthor), "Someone");
    EXPECT_EQ(Item<QComboBox>(dialog, kIdcOptions)->count(), 1);  // already 44100 Hz stereo 16 bits
    EXPECT_TRUE(Enabled(dialog, kIdcConvert));
  });
}

TEST_F(ConverterDlgTest, CancelledOrFailedLoadKeepsWhatWasShown) {
  const std::string good = StereoSourceFile();
  const std::string bad = test::WriteFixture("bad.ra", "RIFF and nothing of RealAudio");
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    // An empty path makes the helper cancel the picker; the initial text and the disabled Convert
    // button have to remain.
    LoadThroughFileDialog(dialog, "");
    EXPECT_EQ(Text(dialog, kIdcName), "Press 'Load' button to open file");
    EXPECT_FALSE(Enabled(dialog, kIdcConvert));

    LoadThroughFileDialog(dialog, good);
    QString error;
    // Two callbacks are pending during the next load, told apart by window type: this one answers
    // the error box, and the one inside LoadThroughFileDialog answers the picker.
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      error = box->windowTitle() + ": " + box->text();
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    LoadThroughFileDialog(dialog, bad);
    // The error box has no owner: Load returns while it shows.
    ASSERT_TRUE(test::WaitUntil([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, "TonVert error: Not RealAudioFile");
    // Once reported, the error is cleared from the shared state, so it cannot be taken for the
    // result of a later command.
    EXPECT_EQ(State().lastError, kNoError);
    // The failed load must not have touched any field: path, codec, options and the Convert button
    // still belong to the good file.
    EXPECT_EQ(test::ShownPath(dialog), QString::fromStdString(good));
    EXPECT_EQ(Text(dialog, kIdcCodec), "dnet");
    EXPECT_EQ(Item<QComboBox>(dialog, kIdcOptions)->count(), 2);
    EXPECT_TRUE(Enabled(dialog, kIdcConvert));
  });
}

}  // namespace
}  // namespace tonvert

namespace tonvert {
namespace {

// The option box's field shows the start of its entry, and its open list is
// wide enough for the longest one.
TEST_F(ConverterDlgTest, OptionBoxShowsItsEntryFromTheStartAndAWideEnoughList) {
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    LoadThroughFileDialog(dialog, SourceFile(1, 8000, 16, 0));
    auto* options = Item<QComboBox>(dialog, kIdcOptions);
    // Loading a mono source has already selected index 2, so the first round checks the field as
    // the load left it, and the other two check it after a change.
    for (int index : {2, 0, 1}) {
      options->setCurrentIndex(index);
      EXPECT_EQ(options->lineEdit()->cursorPosition(), 0) << index;
    }
    // The list gets its final geometry when it opens, so the rows are measured while it shows and
    // it is closed again afterwards.
    options->showPopup();
    const QFontMetrics metrics(options->view()->font());
    for (int i = 0; i < options->count(); ++i) {
      const QRect item = options->view()->visualRect(options->model()->index(i, 0));
      // A row can be wider than the visible part of the list, so the smaller of the two widths is
      // what the user can read.
      EXPECT_GE(std::min(item.width(), options->view()->viewport()->width()),
                metrics.horizontalAdvance(options->itemText(i)))
          << options->itemText(i).toStdString();
    }
    options->hidePopup();
  });
}

// The first row of a group box where its frame is drawn: the first that
// differs from the top row in the middle column, which no title reaches.
int FrameLineRow(QWidget* group) {
  // Renders the widget into an image, so the frame is found where the style really paints it and
  // not where a layout value says it should be.
  const QImage picture = group->grab().toImage();
  const QRgb background = picture.pixel(picture.width() / 2, 0);
  for (int y = 1; y < picture.height(); ++y) {
    if (picture.pixel(picture.width() / 2, y) != background) return y;
  }
  // The middle column has a single colour throughout, so no frame line was found; the caller
  // asserts against this value.
  return -1;
}

TEST_F(ConverterDlgTest, EqualizerCheckBoxAndResetStandInsideTheGroupFrame) {
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    QGroupBox* equalizer = nullptr;
    // The group box is found by its title; should several carry it, the last one found is used.
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
      if (group->title() == "Equalizer") equalizer = group;
    }
    ASSERT_NE(equalizer, nullptr);
    const int line = FrameLineRow(equalizer);
    ASSERT_GE(line, 0);
    // FrameLineRow counts from the top of the group box, so the box's own y is added to compare
    // with the controls, whose y is measured in the dialog.
    const int frameTop = equalizer->y() + line;
    for (int id : {kIdcEqualizerCheck, kIdcEqualizerReset}) {
      // At least one free row must lie between the frame's first row and the control: with the
      // group at 100 and its line at 7, frameTop is 107 and the control has to start at 109 or
      // lower.
      EXPECT_GT(test::Control(dialog, id)->y(), frameTop + 1) << id;
    }
  });
}

}  // namespace
}  // namespace tonvert
