#pragma once
// CConverterDlg: the main window (template 102). It shows what the loaded
// source holds, offers its output options, and carries the commands, the
// equalizer panel and the two progress bars. Jobs run through its job
// runner, batches through its batch runner; the dialog binds its controls to
// them and to the settings.

#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "audio/equalizer_entry.h"
#include "core/output_types.h"
#include "core/stream_info.h"
#include "ui/batch_runner.h"
#include "ui/dialog.h"
#include "ui/job_runner.h"

class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace tonvert {
struct JobResult;
struct OptionList;
}

// The eleven equalizer sliders, in the order of the settings entry.
constexpr int kEqualizerSliderCount = tonvert::kEntryValueCount - 1;

class CConverterDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CConverterDlg(QWidget* parent);
  ~CConverterDlg() override;

  // The file to load as soon as the dialog shows (the program's argument).
  void SetStartupFile(const QString& path) { m_strStartupFile = path; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDestroy() override;
  // Every way of closing ends here: a running job is stopped first.
  void done(int result) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // File commands.
  void OnLoadFile();
  void OnConvert();
  void OnPlayStop();
  // The run watcher: the job runner reports the end of a job the dialog
  // started for Convert or Play.
  void OnTimer(const tonvert::JobResult& result);
  // What Load does with the file once it is chosen; the program's argument
  // and a dropped file come here too.
  void LoadSourceFile(const QString& path);
  // Starts a job of the loaded file from the dialog's state. False when
  // nothing started: the user has been told why, or chose not to replace
  // the WAV file.
  bool StartFromDialog(tonvert::OutputSink sink);
  // The same for `source`, written to `output` (a file of a batch).
  bool StartFromDialog(tonvert::OutputSink sink, const QString& source, const QString& output,
                       tonvert::StoppedOutput stopped = tonvert::StoppedOutput::Keep);
  bool ConfirmReplace(const QStringList& existing);

  // Batch conversion and the destination folder.
  void OnDestinationDir();
  void OnBatchConvert();
  void OnBatchFileStarting(const BatchFile& file);
  void OnBatchFinished(const BatchSummary& summary);

  // Set from `info` (m_info for the loaded file) by the Load command, and
  // for each file of a batch.
  void ShowFileInfo();
  void ShowFileInfo(const tonvert::StreamInfo& info);
  void ShowNoFileInfo();
  void FillOptionList();
  void ShowOptionList(const tonvert::OptionList& list);

  // Equalizer panel.
  void PushEqualizerSettings();
  void RefreshEqualizer();
  void OnHScroll();
  void OnEqualizerCheck();
  void OnEqualizerReset();
  void ReadSettingsEntry();
  void WriteSettingsEntry();
  tonvert::EqualizerValues SliderValues() const;
  void SetSliderValues(const tonvert::EqualizerValues& values);

  void OnAbout();

  void ConnectMessageMap();
  void ShowRunningLook();
  void ShowIdleLook();
  bool IsIdle() const;
  void ShowJobOutcome(const tonvert::JobResult& result, const QString& output);
  void ShowCompletion(const QString& text);
  void FinishClosing(int result);
  void CloseCompletionBox();
  QMessageBox::StandardButton Tell(const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                   const QString& title = QStringLiteral("TonVert"));

  QString m_strDestination;
  int m_nMakeStereoIndex = -1;
  int m_nResampleIndex = -1;
  tonvert::StreamInfo m_info{};

  QPushButton* m_btnLoad = nullptr;
  QPushButton* m_btnBatchConvert = nullptr;
  QPushButton* m_btnDestination = nullptr;
  QPushButton* m_btnPlayStop = nullptr;
  QSlider* m_sldPosition = nullptr;
  QSlider* m_sldEqualizer[kEqualizerSliderCount] = {};  // preamp first, then the bands in entry order
  QProgressBar* m_prgBatch = nullptr;
  QProgressBar* m_prgFile = nullptr;
  QLineEdit* m_edtInfo = nullptr;
  QLineEdit* m_edtAuthor = nullptr;
  QLineEdit* m_edtCodec = nullptr;
  QLineEdit* m_edtTitle = nullptr;
  QLineEdit* m_edtFileLength = nullptr;
  QLineEdit* m_edtCopyright = nullptr;
  QLineEdit* m_edtName = nullptr;
  QPushButton* m_btnConvert = nullptr;
  QComboBox* m_cboOptions = nullptr;

  QString m_strAuthor;
  QString m_strCopyright;
  QString m_strFileLength;
  QString m_strTitle;
  QString m_strCodec;
  QString m_strName;
  QString m_strInfo;
  int m_bEqualizer = 0;

  QIcon m_hAppIcon;
  QIcon m_hPlayIcon;
  QIcon m_hStopIcon;

  QString m_strStartupFile;
  QString m_strLoadedFile;     // the file of the last successful Load
  bool m_bFileLoaded = false;  // a Load succeeded: Convert and Play have a file
  bool m_bSingleJob = false;   // a job of Convert or Play runs
  QString m_strJobOutput;      // the WAV file of that job
  bool m_bClosing = false;
  int m_nCloseResult = 0;
  // Declared last: destroyed first, so that a running job has ended before
  // the controls it reports to go away.
  CJobRunner m_jobs;
  CBatchRunner m_batch;
};
