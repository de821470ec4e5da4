// Load, Convert, Play/Stop and the run watcher, driven on the real dialog with
// real jobs; the pickers and message boxes are answered by script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "core/conversion_state.h"
#include "resources/icons.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"
#include "tests/ui/job_fixture.h"
#include "ui/icon_resource.h"

namespace tonvert {
namespace {

using test::RunShown;
using test::WaitUntil;

// The short source is for jobs that run to their end. The long one has twenty times the frames, so
// that a job stopped at position 30 still has audio left, which the stop tests check by size.
constexpr size_t kShortFrames = 200;
constexpr size_t kLongFrames = 4000;

// Adds to the job fixture what these tests share: the option box, the picture on the play/stop
// button, and a complete run of one command. The scripted answers in prompts and the recorded
// sound in capture come from the base class.
class DialogCommandsTest : public test::DialogJobTest {
 protected:
  QComboBox* Options(CConverterDlg& dialog) { return test::Control<QComboBox>(dialog, kIdcOptions); }
  bool ShowsPlayPicture(const CConverterDlg& dialog) const {
    // QIcon has no comparison by content, so both icons are drawn at the same size and their
    // pixels compared. False means some other picture is shown, which the tests take as the
    // running look.
    const QSize size(16, 16);
    return test::Control<QPushButton>(dialog, kIdcPlayStop)->icon().pixmap(size).toImage() ==
           LoadIconResource(kIdiPlay).pixmap(size).toImage();
  }
  // Loads `source`, picks "Use original", runs `command` to its end.
  void RunToTheEnd(CConverterDlg& dialog, const std::string& source, int command) {
    Load(dialog, source);
    // Has to come after the load, which refills the list and may preselect resampling. With "Use
    // original" the output can be compared directly with test::RaSourceOutput.
    Options(dialog)->setCurrentIndex(0);
    Click(dialog, command);
    // A failed ASSERT leaves this helper alone, and the calling test carries on with its own
    // checks.
    ASSERT_TRUE(WaitForIdle(dialog));
  }
};

TEST_F(DialogCommandsTest, LoadOfARiffFileKeepsTheGoodOneWhichConvertThenWrites) {
  const std::string good = test::WriteFixture("good.ra", test::RaSource(kShortFrames));
  const std::string riff = test::WriteFixture("bad.ra", "RIFF\x24\0\0\0WAVEfmt ");
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    Load(dialog, good);
    Load(dialog, riff);
    ASSERT_EQ(prompts.Shown(), QStringList({"TonVert error: Not RealAudioFile"}));
    EXPECT_EQ(prompts.boxes[0].owner, nullptr);
    EXPECT_EQ(test::ShownPath(dialog), QString::fromStdString(good));
    Options(dialog)->setCurrentIndex(0);  // "Use original"

    bool runningLookDuringNotice = false;
    prompts.answer = [&](const test::ShownBox&) {
      runningLookDuringNotice = !test::Control<QPushButton>(dialog, kIdcConvert)->isEnabled() &&
                                !test::Control<QPushButton>(dialog, kIdcLoad)->isEnabled() &&
                                test::Control<QPushButton>(dialog, kIdcPlayStop)->isEnabled() &&
                                !ShowsPlayPicture(dialog);
      return QMessageBox::Ok;
    };
    Click(dialog, kIdcConvert);
    ASSERT_TRUE(WaitForIdle(dialog));

    ASSERT_EQ(prompts.boxes.size(), 2u);
    const test::ShownBox& notice = prompts.boxes[1];
    EXPECT_EQ(notice.title + ": " + notice.text, "TonVert: Conversion completed");
    EXPECT_EQ(notice.owner, &dialog);
    EXPECT_FALSE(notice.jobBusy);  // shown at the job's end, before the dialog looks idle again
    EXPECT_TRUE(runningLookDuringNotice);
    EXPECT_TRUE(test::Control<QPushButton>(dialog, kIdcConvert)->isEnabled());
    EXPECT_TRUE(ShowsPlayPicture(dialog));
    EXPECT_EQ(test::Control<QProgressBar>(dialog, kIdcFileProgress)->value(), 0);
  });
  const std::string wav = test::ReadWholeFile(good.substr(0, good.size() - 3) + ".wav");
  EXPECT_TRUE(test::WavData(wav) == test::RaSourceOutput(kShortFrames));
}

// The play/stop button stops a playing or converting job at its next group,
// and the dialog returns to idle. A stopped Play shows nothing; a stopped
// Convert says what its WAV file keeps.
TEST_F(DialogCommandsTest, StopDuringPlayOrConvertEndsTheJobAndSaysWhatTheWavKeeps) {
  for (int start : {kIdcPlayStop, kIdcConvert}) {
    const std::string source = test::WriteFixture("long.ra", test::RaSource(kLongFrames));
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      Load(dialog, source);
      Options(dialog)->setCurrentIndex(0);
      bool runningLook = false;
      AtFilePosition(dialog, 30, kLongFrames, [&] {
        runningLook = !test::Control<QPushButton>(dialog, kIdcConvert)->isEnabled() && !ShowsPlayPicture(dialog);
        Click(dialog, kIdcPlayStop);
        EXPECT_TRUE(ShowsPlayPicture(dialog));  // at once, before the job has ended
      });
      Click(dialog, start);
      ASSERT_TRUE(WaitForIdle(dialog)) << start;
      EXPECT_TRUE(runningLook) << start;
      EXPECT_EQ(State().jobResult.outcome, JobOutcome::Stopped) << start;
      if (start == kIdcPlayStop) {
        EXPECT_TRUE(prompts.boxes.empty()) << prompts.Shown().join('\n').toStdString();
      } else {
        const std::string wav = source.substr(0, source.size() - 3) + ".wav";
        const size_t kept = test::WavData(test::ReadWholeFile(wav)).size();
        EXPECT_GT(kept, 0u);
        EXPECT_LT(kept, test::RaSourceOutput(kLongFrames).size());
        // 8000 Hz mono, 16 bits: 16000 bytes a second.
        const QString seconds = QString::number(kept / 16000.0, 'f', 1);
        EXPECT_EQ(prompts.Shown(), QStringList({"TonVert: stopped; " + QString::fromStdString(wav) + " keeps the " +
                                                seconds + " s converted so far"}));
        EXPECT_EQ(prompts.boxes[0].owner, &dialog);
      }
      EXPECT_TRUE(test::Control<QPushButton>(dialog, kIdcConvert)->isEnabled());
      EXPECT_TRUE(test::Control<QPushButton>(dialog, kIdcPlayStop)->isEnabled());
      EXPECT_TRUE(ShowsPlayPicture(dialog));
    });
    if (start == kIdcPlayStop) {
      const size_t played = capture.Captured().size();
      EXPECT_GT(played, 0u);
      EXPECT_LT(played, test::RaSourceOutput(kLongFrames).size());
    }
  }
}

// A stopped Convert that was to replace a WAV file (the user said Yes)
// leaves that file as it was, and the box says so.
TEST_F(DialogCommandsTest, StoppedConvertLeavesTheFileItWouldReplace) {
  const std::string source = test::WriteFixture("long.ra", test::RaSource(kLongFrames));
  const std::string wav = source.substr(0, source.size() - 3) + ".wav";
  test::WriteWholeFile(wav, "an older take");
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    Load(dialog, source);
    Options(dialog)->setCurrentIndex(0);
    AtFilePosition(dialog, 30, kLongFrames, [&] { Click(dialog, kIdcPlayStop); });
    Click(dialog, kIdcConvert);
    ASSERT_TRUE(WaitForIdle(dialog));
    EXPECT_EQ(State().jobResult.outcome, JobOutcome::Stopped);
    ASSERT_EQ(prompts.boxes.size(), 2u) << prompts.Shown().join('\n').toStdString();  // the replace question first
    EXPECT_EQ(prompts.Shown()[1], "TonVert: stopped; " + QString::fromStdString(wav) + " left as it was");
  });
  EXPECT_EQ(test::ReadWholeFile(wav), "an older take");
}

TEST_F(DialogCommandsTest, PlayToTheEndPlaysTheWholeFile) {
  const std::string source = test::WriteFixture("short.ra", test::RaSource(kShortFrames));
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    RunToTheEnd(dialog, source, kIdcPlayStop);
    EXPECT_EQ(State().jobResult.outcome, JobOutcome::Succeeded);
    EXPECT_TRUE(prompts.boxes.empty());  // playing has no completion notice
    // Half a second: two whole quarter-second buffers, all of which play.
    EXPECT_TRUE(capture.Captured() == test::RaSourceOutput(kShortFrames));
  });
}

// A damaged source converts with what could be saved, and its warning
// follows "Conversion completed".
TEST_F(DialogCommandsTest, ADamagedSourceShowsItsWarningAfterTheCompletion) {
  const std::string source = test::WriteFixture("cut.ra", test::RaSourceCutShort(kShortFrames));
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] { RunToTheEnd(dialog, source, kIdcConvert); });
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.Shown()[0], "TonVert: Conversion completed");
  EXPECT_TRUE(prompts.Shown()[1].startsWith("TonVert: cut.ra: damaged: ends early"))
      << prompts.Shown()[1].toStdString();
  EXPECT_EQ(prompts.boxes[1].icon, QMessageBox::Warning);
  EXPECT_NE(prompts.boxes[1].owner, nullptr);
  EXPECT_FALSE(prompts.boxes[1].jobBusy);  // once the dialog has seen the job end
  const std::string wav = test::ReadWholeFile(source.substr(0, source.size() - 3) + ".wav");
  EXPECT_TRUE(test::WavData(wav) == test::RaSourceOutput(kShortFrames));
}

// What the dialog says after a Convert follows what was lost: a DATA size
// running past the end of the file (as ffmpeg's muxer writes it) loses
// nothing and gets no warning; a file without any audio gets one, and so
// does one with a frame the codec refuses (the test module refuses a frame
// that begins with "reject").
TEST_F(DialogCommandsTest, WarnsAfterTheCompletionOnlyWhenAudioWasLostOrAbsent) {
  std::string pastTheEnd = test::RmSource(kShortFrames);
  const size_t data = pastTheEnd.rfind("DATA");
  ASSERT_NE(data, std::string::npos);
  const uint32_t size = static_cast<uint32_t>(pastTheEnd.size() - data + 10);
  for (int k = 0; k < 4; ++k) pastTheEnd[data + 4 + k] = static_cast<char>(size >> (24 - 8 * k));
  std::string noPackets = test::RmSource(0);
  std::string refused = test::RmSource(kShortFrames);
  refused.replace(refused.rfind("DATA") + 18 + 12, 6, "reject");  // the first packet's payload

  struct Case {
    const char* name;
    const std::string& bytes;
    const char* warning;  // the start of the second box, or none
  } const cases[] = {
      {"past-end.rm", pastTheEnd, nullptr},
      {"no-packets.rm", noPackets, "TonVert: no-packets.rm: no audio"},
      {"refused.rm", refused, "TonVert: refused.rm: damaged: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.boxes.clear();
    const std::string source = test::WriteFixture(c.name, c.bytes);
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] { RunToTheEnd(dialog, source, kIdcConvert); });
    ASSERT_GE(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.Shown()[0], "TonVert: Conversion completed");
    if (c.warning == nullptr) {
      EXPECT_EQ(prompts.boxes.size(), 1u) << prompts.Shown().back().toStdString();
    } else {
      ASSERT_EQ(prompts.boxes.size(), 2u);
      EXPECT_TRUE(prompts.Shown()[1].startsWith(c.warning)) << prompts.Shown()[1].toStdString();
      EXPECT_EQ(prompts.boxes[1].icon, QMessageBox::Warning);
    }
  }
}

// A job that fails on the worker shows its own code once the dialog sees it end.
TEST_F(DialogCommandsTest, AJobThatFailsOnTheWorkerShowsItsOwnCode) {
  struct Case {
    const char* name;
    const char* codec;
    const char* device;
    int button;
    const char* text;
  } const cases[] = {
      {"missing codec module", "nosuch", "capture", kIdcConvert,
       "nosuch: no codec module for this codec\nDoes not support decompression.\nMake sure that you have installed "
       "RealAudio or RealAudio Plus Player 5.0"},
      // The OS's reason follows: the device names no file to check.
      {"no such device", "test", "nosuchdevice", kIdcPlayStop,
       "Error opening output device: No such file or directory"},
  };
  for (const Case& c : cases) {
    test::RaHeader header;
    header.flavor = 3;
    header.codecName = c.codec;
    const std::string source = test::WriteFixture("song.ra", test::RaFile(header, std::string(400, 'x')));
    State().playbackDevice = c.device;
    prompts.boxes.clear();
    CConverterDlg dialog(nullptr);
    bool idleWhileShown = false;
    prompts.answer = [&](const test::ShownBox&) {
      idleWhileShown = Idle(dialog);  // idle first: the box has no owner
      return QMessageBox::Ok;
    };
    RunShown(dialog, [&] {
      Load(dialog, source);
      Click(dialog, c.button);
      ASSERT_TRUE(WaitUntil([&] { return !prompts.boxes.empty(); })) << c.name;
      EXPECT_EQ(prompts.Shown(), QStringList({QString("TonVert error: ") + c.text})) << c.name;
      EXPECT_EQ(prompts.boxes[0].owner, nullptr);
      EXPECT_TRUE(idleWhileShown) << c.name;
      EXPECT_EQ(State().lastError, kNoError);
    });
  }
}

TEST_F(DialogCommandsTest, AStartThatFailsShowsTheErrorAndIsIdleAtOnce) {
  const std::string source = test::WriteFixture("song.ra", test::RaSource(kShortFrames));
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    Load(dialog, source);
    prompts.folders << QString::fromStdString(test::ScratchDir() + "/missing");
    Click(dialog, kIdcDestination);
    bool idleWhileShown = false;
    prompts.answer = [&](const test::ShownBox&) {
      // The box has no owner: the dialog is usable, so it must be idle by then.
      idleWhileShown =
          Idle(dialog) && test::Control<QPushButton>(dialog, kIdcConvert)->isEnabled() && ShowsPlayPicture(dialog);
      return QMessageBox::Ok;
    };
    Click(dialog, kIdcConvert);
    EXPECT_EQ(prompts.Shown(), QStringList({"TonVert error: Errror opening file for reading"}));
    EXPECT_TRUE(idleWhileShown);
  });
}

// Where Convert writes: the file name loses everything from its first dot on
// (a hidden file keeps its leading dot); a destination folder takes the file.
TEST_F(DialogCommandsTest, ConvertWritesWhereThePathRulesSay) {
  struct Case {
    const char* sourceName;   // below a fresh folder
    const char* destination;  // "" beside the source; "out" a fresh folder; "/" the root
    const char* wavName;      // below the folder that receives it
  } const cases[] = {
      {"a.b.ra", "", "a.wav"},    {"my.music/song", "", "my.music/song.wav"}, {".x.ra", "", ".x.wav"},
      {"a.b.ra", "out", "a.wav"}, {"root-test.ra", "/", "root-test.wav"},  // named after the process below: runs may
                                                                           // overlap
  };
  for (const Case& c : cases) {
    const std::string destination = c.destination;
    if (destination == "/" && access("/", W_OK) != 0) continue;  // the root case needs a writable root
    const std::string unique = destination == "/" ? "tonvert-" + std::to_string(getpid()) + "-" : "";
    const std::string folder = test::ScratchDir();
    const std::string source = folder + "/" + unique + c.sourceName;
    std::filesystem::create_directories(std::filesystem::path(source).parent_path());
    test::WriteWholeFile(source, test::RaSource(kShortFrames));
    std::string target = folder + "/" + c.wavName;
    if (destination == "out") target = test::ScratchDir() + "/" + c.wavName;
    if (destination == "/") target = "/" + unique + c.wavName;
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      Load(dialog, source);
      if (!destination.empty()) {
        prompts.folders << QString::fromStdString(std::filesystem::path(target).parent_path().string());
        Click(dialog, kIdcDestination);
      }
      Click(dialog, kIdcConvert);
      ASSERT_TRUE(WaitForIdle(dialog)) << c.sourceName;
    });
    EXPECT_TRUE(std::filesystem::exists(target)) << c.sourceName << " -> " << target;
    if (destination == "/") std::filesystem::remove(target);
  }
}

TEST_F(DialogCommandsTest, ConvertAsksBeforeReplacingAWavFile) {
  const std::string source = test::WriteFixture("song.ra", test::RaSource(kShortFrames));
  const std::string wav = source.substr(0, source.size() - 3) + ".wav";
  for (QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::Yes}) {
    test::WriteWholeFile(wav, "keep me");
    prompts.boxes.clear();
    prompts.answer = [reply](const test::ShownBox& box) {
      return box.buttons.testFlag(QMessageBox::Yes) ? reply : QMessageBox::Ok;
    };
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      Load(dialog, source);
      Options(dialog)->setCurrentIndex(0);
      Click(dialog, kIdcConvert);
      ASSERT_TRUE(WaitForIdle(dialog));
    });
    ASSERT_FALSE(prompts.boxes.empty());
    const test::ShownBox& question = prompts.boxes[0];
    EXPECT_EQ(question.text, QString::fromStdString(wav) + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(question.title, "TonVert");
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_NE(question.owner, nullptr);
    if (reply == QMessageBox::No) {
      EXPECT_EQ(test::ReadWholeFile(wav), "keep me");
      EXPECT_EQ(prompts.boxes.size(), 1u);  // nothing started
    } else {
      EXPECT_TRUE(test::WavData(test::ReadWholeFile(wav)) == test::RaSourceOutput(kShortFrames));
      EXPECT_EQ(prompts.Shown().last(), "TonVert: Conversion completed");
    }
  }
}

// Where Convert writes shows where the destination is.
TEST_F(DialogCommandsTest, CancellingTheDestinationBrowserOffersTheSourcesFolder) {
  const std::string sources = test::ScratchDir();
  const std::string destination = test::ScratchDir();
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    Click(dialog, kIdcDestination);  // cancelled with no folder set: nothing asked
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_EQ(prompts.folderTitles, QStringList({"Choose destination directory."}));

    prompts.folders << QString::fromStdString(destination);
    Click(dialog, kIdcDestination);

    for (QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::Yes}) {
      prompts.answer = [reply](const test::ShownBox&) { return reply; };
      Click(dialog, kIdcDestination);
      EXPECT_EQ(prompts.Shown().last(), "TonVert: Save converted files in orignal's directory?");
      EXPECT_EQ(prompts.boxes.back().buttons, QMessageBox::Yes | QMessageBox::No);
      const std::string name = reply == QMessageBox::No ? "kept" : "beside";
      const std::string source = sources + "/" + name + ".ra";
      test::WriteWholeFile(source, test::RaSource(kShortFrames));
      RunToTheEnd(dialog, source, kIdcConvert);
      EXPECT_EQ(std::filesystem::exists(destination + "/" + name + ".wav"), reply == QMessageBox::No) << name;
      EXPECT_EQ(std::filesystem::exists(sources + "/" + name + ".wav"), reply == QMessageBox::Yes) << name;
    }
  });
}

TEST_F(DialogCommandsTest, ClosingWhileAJobRunsStopsItThenClosesAndWritesTheEntry) {
  const std::string settings = test::UseFreshConfigHome();
  const std::string source = test::WriteFixture("long.ra", test::RaSource(kLongFrames));
  CConverterDlg dialog(nullptr);
  bool closedAfterJob = false;
  RunShown(dialog, [&] {
    Load(dialog, source);
    AtFilePosition(dialog, 30, kLongFrames, [&] {
      // From inside the worker's call: the close must not wait here.
      dialog.close();
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_TRUE(State().stopRequested);
    });
    Click(dialog, kIdcConvert);
    ASSERT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }));
    closedAfterJob = !State().busy;
  });
  EXPECT_TRUE(closedAfterJob);
  EXPECT_EQ(State().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_NE(test::ReadWholeFile(settings).find("Commom="), std::string::npos);
}

TEST_F(DialogCommandsTest, AFileDroppedOrNamedAtStartIsLoadedAsLoadWould) {
  const std::string good = test::WriteFixture("dropped.RM", test::RmSource(kShortFrames));
  const std::string bad = test::WriteFixture("bad.ra", "not RealAudio at all");
  const std::string unnamed = test::WriteFixture("song from the web", test::RaSource(kShortFrames));
  // As the desktop drags: to the window, over the name field, whose window
  // picks the control under the point to take the drop. Returns the action
  // the drop was taken with; IgnoreAction when it was refused.
  auto drop = [](CConverterDlg& dialog, const QList<QUrl>& urls,
                 Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    QWindow* window = dialog.windowHandle();
    const QPoint point = test::Control(dialog, kIdcName)->geometry().center();
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    move.setAccepted(enter.isAccepted());
    QApplication::sendEvent(window, &move);
    if (!move.isAccepted()) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(window, &leave);
      return Qt::IgnoreAction;
    }
    QDropEvent dropped(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &dropped);
    return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
  };
  const auto file = [](const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); };
  {
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      struct Refused {
        const char* what;
        QList<QUrl> urls;
        Qt::DropActions offered;
      } const refused[] = {
          {"two files", {file(good), file(unnamed)}, Qt::CopyAction},
          {"a remote file", {QUrl("http://example.org/song.ra")}, Qt::CopyAction},
          {"a move only", {file(good)}, Qt::MoveAction},
      };
      for (const Refused& r : refused) EXPECT_EQ(drop(dialog, r.urls, r.offered), Qt::IgnoreAction) << r.what;
      // Taken as a copy, whatever the source proposes: a move would let it delete its file.
      ASSERT_EQ(drop(dialog, {file(good)}), Qt::CopyAction);
      ASSERT_TRUE(WaitUntil([&] { return test::ShownPath(dialog) == QString::fromStdString(good); }));
      EXPECT_EQ(test::Control<QLineEdit>(dialog, kIdcTitle)->text(), "Song");
      EXPECT_TRUE(test::Control<QPushButton>(dialog, kIdcConvert)->isEnabled());
      // Any name, as Load's picker takes any file: the content decides.
      ASSERT_EQ(drop(dialog, {file(unnamed)}), Qt::CopyAction);
      ASSERT_TRUE(WaitUntil([&] { return test::ShownPath(dialog) == QString::fromStdString(unnamed); }));
      EXPECT_TRUE(prompts.boxes.empty());
      ASSERT_EQ(drop(dialog, {file(bad)}), Qt::CopyAction);
      ASSERT_TRUE(WaitUntil([&] { return !prompts.boxes.empty(); }));
      EXPECT_EQ(prompts.Shown(), QStringList({"TonVert error: Not RealAudioFile"}));
      EXPECT_EQ(test::ShownPath(dialog), QString::fromStdString(unnamed));  // the fields keep the file loaded before
    });
  }
  for (const std::string& path : {good, bad}) {
    prompts.boxes.clear();
    CConverterDlg dialog(nullptr);
    dialog.SetStartupFile(QString::fromStdString(path));
    QString shownName;
    RunShown(dialog, [&] {
      WaitUntil([&] { return test::Control<QPushButton>(dialog, kIdcConvert)->isEnabled() || !prompts.boxes.empty(); });
      shownName = test::ShownPath(dialog);
    });
    if (path == good) {
      EXPECT_EQ(shownName, QString::fromStdString(good));
      EXPECT_TRUE(prompts.boxes.empty());
    } else {
      EXPECT_EQ(prompts.Shown(), QStringList({"TonVert error: Not RealAudioFile"}));
      EXPECT_EQ(shownName, "Press 'Load' button to open file");
    }
  }
}

}  // namespace
}  // namespace tonvert
