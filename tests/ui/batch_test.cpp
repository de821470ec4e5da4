// Batch convert over a folder, with real jobs: the order, bar 1013, the final
// messages, name clashes, existing WAV files, and a stop in the middle.
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include "core/conversion_state.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"
#include "tests/ui/job_fixture.h"

namespace tonvert {
namespace {

using test::RunShown;
using test::WaitUntil;

// The sources and the expected output are built from this same count, which is what makes them
// comparable.
constexpr size_t kFrames = 200;

class BatchTest : public test::DialogJobTest {
 protected:
  void SetUp() override {
    DialogJobTest::SetUp();
    folder = test::ScratchDir();
    loaded = test::WriteFixture("loaded.ra", test::RaSource(kFrames));
  }
  // Returns the full path, the form in which the name field shows a file.
  std::string Put(const std::string& name, const std::string& bytes) {
    test::WriteWholeFile(folder + "/" + name, bytes);
    return folder + "/" + name;
  }
  QString Q(const std::string& path) const { return QString::fromStdString(path); }
  QString ProceedQuestion(int count) const {
    // The folder is filled in last, so a percent sign in its path is not taken for a placeholder.
    return QString("TonVert: %1 RealAudio file(s) (*.ra;*.rm) found in directory: \n%2Proceed batch conversion?")
        .arg(count)
        .arg(Q(folder));
  }

  // Loads `loaded` with "Use original" selected, runs a batch over `folder`
  // and records each file it starts and each position of bar 1013.
  void RunBatch(const std::function<void(CConverterDlg&)>& whileRunning = {}) {
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      Load(dialog, loaded);
      test::Control<QComboBox>(dialog, kIdcOptions)->setCurrentIndex(0);
      QObject::connect(test::Control<QProgressBar>(dialog, kIdcBatchProgress), &QProgressBar::valueChanged,
                       [&](int value) { batchBar << value; });
      QObject::connect(test::Control<QLineEdit>(dialog, kIdcName), &QLineEdit::textChanged,
                       [&] { started << test::ShownPath(dialog); });
      if (whileRunning) whileRunning(dialog);
      prompts.folders << Q(folder);
      Click(dialog, kIdcBatchConvert);
      ASSERT_TRUE(WaitForIdle(dialog));
      nameAfter = test::ShownPath(dialog);
      convertAfter = test::Control<QPushButton>(dialog, kIdcConvert)->isEnabled();
      batchBarAfter = test::Control<QProgressBar>(dialog, kIdcBatchProgress)->value();
      fileBarAfter = test::Control<QProgressBar>(dialog, kIdcFileProgress)->value();
      if (infoAfter) infoAfterText = infoAfter();
    });
  }

  std::string folder;
  std::string loaded;
  // Both lists grow across runs in one test, so a test that compares them after a second run has
  // to clear them first.
  QList<int> batchBar;
  QStringList started;
  QString nameAfter;
  bool convertAfter = false;
  // Starts at -1 so that a check for 0 cannot pass when the bar was never read.
  int batchBarAfter = -1;
  int fileBarAfter = -1;
  std::function<QString()> infoAfter;
  QString infoAfterText;
};

// A file without audio is converted but listed apart from the damaged ones.
TEST_F(BatchTest, ListsAFileWithoutAudioUnderItsOwnHeading) {
  Put("song.ra", test::RaSource(kFrames));
  Put("empty.rm", test::RmSource(0));
  RunBatch();
  // The boxes are the question, the completion message and the report. The assertion stops the
  // test before the indexing below could run past the end.
  ASSERT_EQ(prompts.boxes.size(), 3u) << prompts.Shown().join('\n').toStdString();
  EXPECT_EQ(prompts.Shown()[1], "TonVert: Conversion completed");
  const QString report = prompts.Shown()[2];
  EXPECT_TRUE(report.startsWith("TonVert: Converted, but the source holds no audio:\nempty.rm: no audio"))
      << report.toStdString();
  EXPECT_FALSE(report.contains("damaged")) << report.toStdString();
}

TEST_F(BatchTest, ConvertsTheRaFilesThenTheRmFilesInNameOrderAndListsWhatWentWrong) {
  const std::string a = Put("A.RA", test::RaSourceCutShort(kFrames));
  const std::string b = Put("b.ra", test::RaSource(kFrames));
  const std::string c = Put("c.ra", "not RealAudio, though it is named so");
  const std::string rm = Put("b.rm", test::RmSource(kFrames));
  Put("notes.txt", "not looked at");
  std::filesystem::create_directory(folder + "/folder.ra");
  RunBatch();

  EXPECT_EQ(prompts.folderTitles, QStringList({"Choose source files directory"}));
  ASSERT_EQ(prompts.boxes.size(), 3u) << prompts.Shown().join('\n').toStdString();
  EXPECT_EQ(prompts.Shown()[0], ProceedQuestion(4));
  EXPECT_EQ(prompts.Shown()[1], "TonVert: Conversion completed");
  // One box with what failed, what was damaged and what was renamed.
  const QString report = prompts.Shown()[2];
  EXPECT_TRUE(
      report.startsWith("TonVert: Not converted:\nc.ra: Not RealAudioFile\n\n"
                        "Converted, but the source is damaged:\nA.RA: damaged: ends early"))
      << report.toStdString();
  EXPECT_TRUE(report.endsWith("\n\nAnother file of the batch had the same name:\nb.rm: written as b (2).wav"))
      << report.toStdString();
  EXPECT_EQ(prompts.boxes[2].icon, QMessageBox::Warning);
  EXPECT_EQ(prompts.boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(prompts.boxes[0].icon, QMessageBox::Question);
  EXPECT_EQ(started, QStringList({Q(a), Q(b), Q(c), Q(rm), Q(loaded)}));  // then the loaded file again
  EXPECT_EQ(batchBar, QList<int>({25, 50, 75, 100, 0}));
  for (const char* wav : {"A.wav", "b.wav", "b (2).wav"}) {
    EXPECT_TRUE(test::WavData(test::ReadWholeFile(folder + "/" + wav)) == test::RaSourceOutput(kFrames)) << wav;
  }
  EXPECT_EQ(nameAfter, Q(loaded));
  EXPECT_TRUE(convertAfter);
  EXPECT_EQ(batchBarAfter, 0);
}

TEST_F(BatchTest, StopInTheMiddleStartsNoFurtherFileDiscardsTheStoppedOneAndShowsNoCompletion) {
  const size_t kLong = 4000;
  const std::string a = Put("a.ra", test::RaSource(kLong));
  const std::string b = Put("b.ra", test::RaSource(kLong));
  Put("c.ra", test::RaSource(kLong));
  RunBatch(
      [&](CConverterDlg& dialog) { AtFilePosition(dialog, Q(b), 30, kLong, [&] { Click(dialog, kIdcPlayStop); }); });
  // The report says what became of the stopped file: b.wav was new, and a
  // batch leaves no part of a file under its name (a rerun that keeps
  // existing files would take it for the whole).
  ASSERT_EQ(prompts.Shown().size(), 2) << prompts.Shown().join('\n').toStdString();
  EXPECT_EQ(prompts.Shown()[0], ProceedQuestion(3));
  EXPECT_EQ(prompts.boxes[1].text, "Stopped:\nstopped; b.wav not written (the part converted was discarded)");
  EXPECT_EQ(started, QStringList({Q(a), Q(b), Q(loaded)}));
  EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>({"a.ra", "a.wav", "b.ra", "c.ra"}));
  EXPECT_EQ(batchBar, QList<int>({33, 66, 0}));
  EXPECT_EQ(State().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_TRUE(convertAfter);
}

// With a destination folder every WAV file goes there; those that exist are
// asked about once, and No keeps them all.
TEST_F(BatchTest, ExistingWavFilesAreAskedAboutOnce) {
  Put(".x.ra", test::RaSource(kFrames));
  Put("a.ra", test::RaSource(kFrames));
  Put("b.ra", test::RaSource(kFrames));
  for (QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::Yes}) {
    const std::string out = test::ScratchDir();
    test::WriteWholeFile(out + "/a.wav", "keep me");
    test::WriteWholeFile(out + "/b.wav", "keep me too");
    prompts.boxes.clear();
    batchBar.clear();
    prompts.answer = [reply](const test::ShownBox& box) {
      return box.text.contains("replace") ? reply : QMessageBox::Yes;
    };
    RunBatch([&](CConverterDlg& dialog) {
      prompts.folders << Q(out);
      Click(dialog, kIdcDestination);
    });
    ASSERT_EQ(prompts.boxes.size(), 3u) << prompts.Shown().join('\n').toStdString();
    EXPECT_EQ(prompts.boxes[1].text,
              Q(out) + "/a.wav\n" + Q(out) + "/b.wav already exists.\nDo you want to replace it?");
    EXPECT_EQ(prompts.boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(prompts.Shown()[2], "TonVert: Conversion completed");
    EXPECT_EQ(batchBar, QList<int>({33, 66, 100, 0}));
    EXPECT_TRUE(test::WavData(test::ReadWholeFile(out + "/.x.wav")) == test::RaSourceOutput(kFrames));
    if (reply == QMessageBox::No) {
      EXPECT_EQ(test::ReadWholeFile(out + "/a.wav"), "keep me");
      EXPECT_EQ(test::ReadWholeFile(out + "/b.wav"), "keep me too");
    } else {
      EXPECT_TRUE(test::WavData(test::ReadWholeFile(out + "/b.wav")) == test::RaSourceOutput(kFrames));
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/a.wav"));  // nothing beside the sources
}

TEST_F(BatchTest, AFolderWithoutRealAudioFilesOrAnAnswerOfNoConvertsNothing) {
  Put("x.wav", "RIFF");
  Put("y.ram", "a link file");
  std::filesystem::create_directory(folder + "/d.rm");
  RunBatch();
  EXPECT_EQ(prompts.Shown(),
            QStringList({"TonVert: No RealAudio files (*.ra;*.rm) found in directory:\n " + Q(folder)}));
  EXPECT_EQ(prompts.boxes[0].icon, QMessageBox::Critical);

  Put("a.ra", test::RaSource(kFrames));
  prompts.boxes.clear();
  prompts.answer = [](const test::ShownBox&) { return QMessageBox::No; };
  RunBatch();
  EXPECT_EQ(prompts.Shown(), QStringList({ProceedQuestion(1)}));
  EXPECT_FALSE(std::filesystem::exists(folder + "/a.wav"));
}

// While a file of the batch converts, the fields describe that file, not
// the one loaded before; the loaded one's come back after the batch.
TEST_F(BatchTest, TheFieldsShowTheFileBeingConverted) {
  const std::string stereo = Put("a.ra", test::RaSource(kFrames, 2, 22050));
  const std::string mono = Put("b.ra", test::RaSource(kFrames));
  QStringList shown;  // "NAME|INFO" as the file's job moves bar 1010
  QString loadedInfo;
  RunBatch([&](CConverterDlg& dialog) {
    loadedInfo = test::Control<QLineEdit>(dialog, kIdcInfo)->text();
    QObject::connect(
        test::Control<QProgressBar>(dialog, kIdcFileProgress), &QProgressBar::valueChanged, &dialog, [&](int value) {
          if (value == 0) return;
          const QString entry = test::ShownPath(dialog) + "|" + test::Control<QLineEdit>(dialog, kIdcInfo)->text();
          if (shown.isEmpty() || shown.last() != entry) shown << entry;
        });
    infoAfter = [&dialog] { return test::Control<QLineEdit>(dialog, kIdcInfo)->text(); };
  });
  EXPECT_EQ(loadedInfo, " 0 bps, 8000 Hz, 16 bits/sample,  Mono ");
  EXPECT_EQ(shown, QStringList({Q(stereo) + "| 0 bps, 22050 Hz, 16 bits/sample,  Stereo ",
                                Q(mono) + "| 0 bps, 8000 Hz, 16 bits/sample,  Mono "}));
  EXPECT_EQ(nameAfter, Q(loaded));
  EXPECT_EQ(infoAfterText, loadedInfo);
}

// No to the replace question keeps every existing WAV file; when that leaves
// nothing to convert, the batch says so instead of "Conversion completed".
// Both bars are at rest once the batch has ended, its final box included.
TEST_F(BatchTest, NoToReplacingEveryWavConvertsNothingAndSaysSo) {
  Put("a.ra", test::RaSource(kFrames));
  Put("b.rm", test::RmSource(kFrames));
  test::WriteWholeFile(folder + "/a.wav", "keep me");
  test::WriteWholeFile(folder + "/b.wav", "keep me too");
  QList<int> barsWhileFinalBox;
  // Each run has its own dialog, which is gone when RunBatch returns. The hook therefore sets this
  // pointer anew before the batch shows its first box.
  CConverterDlg* shownDialog = nullptr;
  prompts.answer = [&](const test::ShownBox& box) {
    if (box.text.contains("replace")) return QMessageBox::No;
    // With the replace question answered above and the proceed question excluded here, only the
    // final box reaches the sampling of the bars.
    if (!box.text.contains("Proceed") && shownDialog != nullptr) {
      barsWhileFinalBox << test::Control<QProgressBar>(*shownDialog, kIdcFileProgress)->value()
                        << test::Control<QProgressBar>(*shownDialog, kIdcBatchProgress)->value();
    }
    return QMessageBox::Yes;
  };
  RunBatch([&](CConverterDlg& dialog) { shownDialog = &dialog; });
  ASSERT_EQ(prompts.boxes.size(), 3u) << prompts.Shown().join('\n').toStdString();
  EXPECT_EQ(prompts.Shown()[2],
            "TonVert: No file converted: the WAV file of each file found exists already, and was kept.");
  EXPECT_EQ(test::ReadWholeFile(folder + "/a.wav"), "keep me");
  EXPECT_EQ(test::ReadWholeFile(folder + "/b.wav"), "keep me too");
  // Exactly two values also show that one box was sampled, the file bar first and the batch bar
  // second.
  EXPECT_EQ(barsWhileFinalBox, QList<int>({0, 0}));
  EXPECT_EQ(batchBarAfter, 0);
  EXPECT_EQ(fileBarAfter, 0);

  // A batch that converts: its bars rest too, while "Conversion completed" shows and after.
  std::filesystem::remove(folder + "/a.wav");
  prompts.boxes.clear();
  barsWhileFinalBox.clear();
  RunBatch([&](CConverterDlg& dialog) { shownDialog = &dialog; });
  ASSERT_EQ(prompts.boxes.size(), 3u) << prompts.Shown().join('\n').toStdString();
  EXPECT_EQ(prompts.Shown()[2], "TonVert: Conversion completed");
  EXPECT_EQ(barsWhileFinalBox, QList<int>({0, 0}));
  EXPECT_EQ(batchBarAfter, 0);
  EXPECT_EQ(fileBarAfter, 0);
  EXPECT_TRUE(test::WavData(test::ReadWholeFile(folder + "/a.wav")) == test::RaSourceOutput(kFrames));
}

// The batch converts every file with what was chosen when it started: a
// slider moved meanwhile changes neither the running file nor the next one,
// and reaches the engine once the batch has ended. No file's start asks
// anything.
TEST_F(BatchTest, FilesConvertWithTheSettingsTheBatchStartedWith) {
  const size_t kBlocks = 2000;  // long enough for more than one block of "Resample for CD"
  const std::string a = Put("a.ra", test::RaSource(kBlocks));
  Put("b.ra", test::RaSource(kBlocks));
  bool moved = false;
  RunBatch([&](CConverterDlg& dialog) {
    test::Control<QComboBox>(dialog, kIdcOptions)->setCurrentIndex(2);  // "Resample for CD"
    Click(dialog, kIdcEqualizerCheck);
    AtFilePosition(dialog, Q(a), 50, kBlocks, [&] {
      moved = true;
      // Both bars say how far they are: the file, and the batch within its first half.
      const QProgressBar* fileBar = test::Control<QProgressBar>(dialog, kIdcFileProgress);
      EXPECT_EQ(fileBar->text(), QString::number(fileBar->value()) + "%");
      EXPECT_GE(fileBar->value(), 50);
      const QProgressBar* wholeBar = test::Control<QProgressBar>(dialog, kIdcBatchProgress);
      EXPECT_EQ(wholeBar->text(), QString::number(wholeBar->value()) + "%");
      EXPECT_LT(wholeBar->value(), 50);
      test::EqualizerSliders(dialog)[0]->setValue(0);  // the preamp
    });
  });
  ASSERT_TRUE(moved);
  EXPECT_EQ(prompts.Shown(), QStringList({ProceedQuestion(2), "TonVert: Conversion completed"}));
  const std::string first = test::WavData(test::ReadWholeFile(folder + "/a.wav"));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == test::WavData(test::ReadWholeFile(folder + "/b.wav")));
  EXPECT_EQ(State().equalizer.preampPosition, 0);
}

// The equalizer's refusal for another option is said once, before the
// batch starts, and the batch converts without it.
TEST_F(BatchTest, TheEqualizerRefusalComesBeforeTheFirstFileStarts) {
  Put("a.ra", test::RaSource(kFrames));
  Put("b.ra", test::RaSource(kFrames));
  int startedWhenRefused = -1;
  prompts.answer = [&](const test::ShownBox& box) {
    if (box.title == "TONVERT") startedWhenRefused = static_cast<int>(started.size());
    return box.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
  };
  RunBatch([&](CConverterDlg& dialog) {
    Click(dialog, kIdcEqualizerCheck);  // selects "Resample for CD"
    test::Control<QComboBox>(dialog, kIdcOptions)->setCurrentIndex(0);
  });
  EXPECT_EQ(prompts.Shown(),
            QStringList({ProceedQuestion(2), "TONVERT: Equalizer is for 'Resample for CD' only.\n Equalizer disabled.",
                         "TonVert: Conversion completed"}));
  EXPECT_FALSE(prompts.boxes[1].jobBusy);
  EXPECT_EQ(startedWhenRefused, 0);
  for (const char* wav : {"a.wav", "b.wav"}) {
    EXPECT_TRUE(test::WavData(test::ReadWholeFile(folder + "/" + wav)) == test::RaSourceOutput(kFrames)) << wav;
  }
}

// Closing the dialog stops the batch: no further file starts, the stopped
// one is discarded, nothing is reported, and the dialog closes once the
// file's job has ended, writing its settings entry.
TEST_F(BatchTest, ClosingDuringABatchStopsItThenClosesWithoutABox) {
  const std::string settings = test::UseFreshConfigHome();
  Put("a.ra", test::RaSource(4000));
  Put("b.ra", test::RaSource(4000));
  CConverterDlg dialog(nullptr);
  bool openRightAfterClose = false;
  RunShown(dialog, [&] {
    AtFilePosition(dialog, 30, 4000, [&] {
      dialog.close();  // while the job runs: the close must not wait here
      openRightAfterClose = dialog.isVisible();
    });
    prompts.folders << Q(folder);
    Click(dialog, kIdcBatchConvert);
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
  });
  EXPECT_TRUE(openRightAfterClose);
  EXPECT_FALSE(State().busy);
  EXPECT_EQ(State().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_EQ(prompts.Shown(), QStringList({ProceedQuestion(2)}));
  EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>({"a.ra", "b.ra"}));
  EXPECT_NE(test::ReadWholeFile(settings).find("Commom="), std::string::npos);
}

}  // namespace
}  // namespace tonvert
