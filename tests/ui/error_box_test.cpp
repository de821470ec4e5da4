// The error box: the text of lastError, titled "TonVert error", without owner.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "core/conversion_state.h"
#include "tests/ui/dialog_driver.h"
#include "ui/converter_dlg.h"
#include "ui/error_box.h"

namespace tonvert {
namespace {

using test::WhenShown;

TEST(ErrorBoxTest, ShowsTheTextOfLastErrorAndResetsItWhenClosed) {
  struct Case {
    ErrorCode code;
    const char* text;
  } const cases[] = {
      {kNoError, "No errors"},
      {kErrOpenFile, "Errror opening file for reading"},
      {kErrNoCodec,
       "Does not support decompression.\nMake sure that you have installed RealAudio or RealAudio Plus Player 5.0"},
      {kErrNoRealAudioStream, "RealMedia file dosn't contain RealAudio. "},
  };
  for (const Case& c : cases) {
    State().lastError = c.code;
    bool seen = false;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      EXPECT_EQ(box->windowTitle(), "TonVert error");
      EXPECT_EQ(box->text(), c.text);
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      EXPECT_EQ(box->parentWidget(), nullptr);
      EXPECT_EQ(box->windowModality(), Qt::NonModal);
      EXPECT_EQ(State().lastError, c.code);  // reset only once the box is closed
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    ShowErrorBox();  // returns while the box shows
    ASSERT_TRUE(test::WaitUntil([&] { return seen && State().lastError == kNoError; })) << c.code;
  }
}

TEST(ErrorBoxTest, SecondLineOfCodecMessageBeginsMakeSure) {
  State().lastError = kErrNoCodec;
  QStringList lines;
  WhenShown<QMessageBox>([&](QMessageBox* box) { lines = box->text().split('\n'); });
  ShowErrorBox();
  ASSERT_TRUE(test::WaitUntil([&] { return !lines.isEmpty(); }));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].startsWith("Make sure"));
}

TEST(ErrorBoxTest, MainDialogStaysUsableWhileTheBoxIsShown) {
  test::UseFreshConfigHome();
  CConverterDlg dialog(nullptr);
  test::RunShown(dialog, [&] {
    State().lastError = kErrReadFile;
    bool seen = false;
    WhenShown<QMessageBox>([&](QMessageBox*) {
      seen = true;
      // No window is modal, so nothing blocks the main dialog's input.
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      EXPECT_TRUE(dialog.isEnabled());
    });
    ShowErrorBox();
    ASSERT_TRUE(test::WaitUntil([&] { return seen; }));
    EXPECT_TRUE(dialog.isVisible());
  });
}

}  // namespace
}  // namespace tonvert
