// The error box: the text of lastError, titled "TonVert error", without owner.
#include <gtest/gtest.h>

#include <cerrno>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "core/conversion_state.h"
#include "core/job_result.h"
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
    // Only queues the check: the lambda runs later, inside WaitUntil's loop. Its references to c
    // and seen stay valid because the wait ends within the same iteration.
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
    // Both halves are needed. In the kNoError row lastError holds the awaited value from the
    // start, so only seen proves that a box came up; in the other rows the reset proves that it
    // was closed.
    ASSERT_TRUE(test::WaitUntil([&] { return seen && State().lastError == kNoError; })) << c.code;
  }
}

// Only the output device's failure adds the OS's reason: a file's error
// box says what it always said.
TEST(ErrorBoxTest, AJobsDeviceFailureAddsTheSystemsReason) {
  // The first two rows differ only in systemError: EBUSY appends a colon and the system's text, 0
  // appends nothing. The last two carry EACCES and EIO on the file sides, and their texts must
  // stay without a suffix.
  struct Case {
    ErrorCode code;
    FailedSide side;
    int systemError;
    const char* text;
  } const cases[] = {
      {kErrOpenDevice, FailedSide::Device, EBUSY, "Error opening output device: Device or resource busy"},
      {kErrOpenDevice, FailedSide::Device, 0, "Error opening output device"},
      {kErrOpenFile, FailedSide::Destination, EACCES, "Errror opening file for reading"},
      {kErrReadFile, FailedSide::Source, EIO, "Error reading file"},
  };
  for (const Case& c : cases) {
    JobResult result;
    result.outcome = JobOutcome::Failed;
    result.code = c.code;
    result.side = c.side;
    result.systemError = c.systemError;
    QString shown;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      // Copied out so that the comparison after the wait does not need the box, which is closed by
      // then.
      shown = box->text();
      EXPECT_EQ(State().lastError, c.code);
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    ShowJobErrorBox(result);
    // An empty text means that the box has not been inspected yet; waiting for the reset as well
    // keeps this row's box from running into the next row.
    ASSERT_TRUE(test::WaitUntil([&] { return !shown.isEmpty() && State().lastError == kNoError; })) << c.text;
    EXPECT_EQ(shown, c.text);
  }
}

TEST(ErrorBoxTest, SecondLineOfCodecMessageBeginsMakeSure) {
  State().lastError = kErrNoCodec;
  QStringList lines;
  // No click is needed here: WhenShown closes a box that is still visible after the inspection.
  WhenShown<QMessageBox>([&](QMessageBox* box) { lines = box->text().split('\n'); });
  ShowErrorBox();
  ASSERT_TRUE(test::WaitUntil([&] { return !lines.isEmpty(); }));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].startsWith("Make sure"));
}

// The box is raised from the body of RunShown, so the main dialog is open and its loop is running,
// and WaitUntil nests a second loop inside. A failed ASSERT leaves only the lambda; RunShown then
// rejects the dialog and the test ends normally.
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
    // Checked after the box has been closed by WhenShown: closing it must not take the main dialog
    // along.
    EXPECT_TRUE(dialog.isVisible());
  });
}

}  // namespace
}  // namespace tonvert
