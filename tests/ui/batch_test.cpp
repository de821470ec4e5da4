// Batch convert over a folder, with real jobs: the order, bar 1013, the final
// messages, name clashes, existing WAV files, and a stop in the middle.
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "core/conversion_state.h"
#include "resources/resource_ids.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"
#include "tests/ui/job_fixture.h"
#include "ui/batch_plan.h"

namespace tonvert {
namespace {

using test::RunModal;

constexpr size_t kFrames = 200;

class BatchTest : public test::DialogJobTest {
 protected:
  void SetUp() override {
    DialogJobTest::SetUp();
    folder = test::ScratchDir();
    loaded = test::WriteFixture("loaded.ra", test::RaSource(kFrames));
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    test::WriteWholeFile(folder + "/" + name, bytes);
    return folder + "/" + name;
  }
  QString Q(const std::string& path) const { return QString::fromStdString(path); }
  QString ProceedQuestion(int count) const {
    return QString("TonVert: %1 RealAudio file(s) (*.ra;*.rm) found in directory: \n%2Proceed batch conversion?")
        .arg(count)
        .arg(Q(folder));
  }

  // Loads `loaded` with "Use original" selected, runs a batch over `folder`
  // and records each file it starts and each position of bar 1013.
  void RunBatch(const std::function<void(CConverterDlg&)>& whileRunning = {}) {
    CConverterDlg dialog(nullptr);
    RunModal(dialog, [&] {
      Load(dialog, loaded);
      dialog.m_cboOptions->setCurrentIndex(0);
      QObject::connect(dialog.m_prgBatch, &QProgressBar::valueChanged, [&](int value) { batchBar << value; });
      QObject::connect(dialog.m_edtName, &QLineEdit::textChanged, [&](const QString& text) { started << text; });
      if (whileRunning) whileRunning(dialog);
      prompts.folders << Q(folder);
      Click(dialog, kIdcBatchConvert);
      ASSERT_TRUE(WaitForIdle(dialog));
      nameAfter = dialog.m_edtName->text();
      convertAfter = dialog.m_btnConvert->isEnabled();
      batchBarAfter = dialog.m_prgBatch->value();
    });
  }

  std::string folder;
  std::string loaded;
  QList<int> batchBar;
  QStringList started;
  QString nameAfter;
  bool convertAfter = false;
  int batchBarAfter = -1;
};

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
  EXPECT_TRUE(report.startsWith("TonVert: Not converted:\nc.ra: Not RealAudioFile\n\n"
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

TEST_F(BatchTest, StopInTheMiddleStartsNoFurtherFileAndShowsNoCompletionButWhatWasKept) {
  const size_t kLong = 4000;
  const std::string a = Put("a.ra", test::RaSource(kLong));
  const std::string b = Put("b.ra", test::RaSource(kLong));
  Put("c.ra", test::RaSource(kLong));
  RunBatch([&](CConverterDlg& dialog) {
    QObject::connect(dialog.m_prgFile, &QProgressBar::valueChanged, &dialog, [&, stopped = false](int value) mutable {
      if (stopped || value < 30 || dialog.m_edtName->text() != Q(b)) return;
      stopped = true;
      Click(dialog, kIdcPlayStop);
    });
  });
  // The report says what the stopped file's destination holds: b.wav was
  // new, so it keeps what was converted.
  ASSERT_EQ(prompts.Shown().size(), 2) << prompts.Shown().join('\n').toStdString();
  EXPECT_EQ(prompts.Shown()[0], ProceedQuestion(3));
  EXPECT_TRUE(prompts.boxes[1].text.startsWith("Stopped:\nstopped; b.wav keeps the ")) << prompts.boxes[1].text.toStdString();
  EXPECT_EQ(started, QStringList({Q(a), Q(b), Q(loaded)}));
  EXPECT_FALSE(std::filesystem::exists(folder + "/c.wav"));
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
    EXPECT_EQ(prompts.boxes[1].text, Q(out) + "/a.wav\n" + Q(out) + "/b.wav already exists.\nDo you want to replace it?");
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
  EXPECT_EQ(prompts.Shown(), QStringList({"TonVert: No RealAudio files (*.ra;*.rm) found in directory:\n " + Q(folder)}));
  EXPECT_EQ(prompts.boxes[0].icon, QMessageBox::Critical);

  Put("a.ra", test::RaSource(kFrames));
  prompts.boxes.clear();
  prompts.answer = [](const test::ShownBox&) { return QMessageBox::No; };
  RunBatch();
  EXPECT_EQ(prompts.Shown(), QStringList({ProceedQuestion(1)}));
  EXPECT_FALSE(std::filesystem::exists(folder + "/a.wav"));
}

TEST(BatchPlan, SourcesThatMapToOneNameGetTheFirstFreeNumber) {
  const std::string folder = test::ScratchDir();
  for (const char* name : {"song.rm", "song.ra", "song (2).ra", "a.b.ra", "a.c.RA", "Z.ra", "z.ra", ".h.ra"}) {
    test::WriteWholeFile(folder + "/" + name, "");
  }
  const QString base = QString::fromStdString(folder) + "/";
  const QStringList sources = FindRealAudioFiles(QString::fromStdString(folder));
  QStringList names;
  for (const QString& source : sources) names << source.mid(base.size());
  EXPECT_EQ(names, QStringList({".h.ra", "a.b.ra", "a.c.RA", "song (2).ra", "song.ra", "Z.ra", "z.ra", "song.rm"}));

  QStringList outputs;
  for (const BatchFile& file : PlanBatch(sources, "")) outputs << file.output.mid(base.size()) + (file.renamed ? "*" : "");
  EXPECT_EQ(outputs,
            QStringList({".h.wav", "a.wav", "a (2).wav*", "song (2).wav", "song.wav", "Z.wav", "z.wav", "song (3).wav*"}));
}

}  // namespace
}  // namespace tonvert
