#pragma once
// CConverterDlg: the main window (template 102). It shows what the loaded
// source holds, offers its output options, and carries the commands, the
// equalizer panel and the two progress bars.

#include <optional>
#include <vector>

#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "audio/equalizer_entry.h"
#include "core/front_end.h"
#include "core/output_types.h"
#include "core/stream_info.h"
#include "ui/batch_plan.h"
#include "ui/dialog.h"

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

  // File commands.
  void OnLoadFile();
  void OnConvert();
  void OnPlayStop();
  void OnTimer();  // the run watcher
  // What Load does with the file once it is chosen; the command line and a
  // dropped file come here too.
  void LoadSourceFile(const QString& path);
  // Loaded as soon as the dialog shows (the program's argument).
  QString m_strStartupFile;

  // Starts a job from the dialog's state. False when nothing started; the
  // user has been told why, or chose not to replace the WAV file.
  bool StartFromDialog(tonvert::OutputSink sink);

  // Batch conversion and the destination folder.
  void OnDestinationDir();
  void OnBatchConvert();

  // Set from m_info by the Load command.
  void ShowFileInfo();
  void FillOptionList();

  // Equalizer panel.
  void PushEqualizerSettings();
  void RefreshEqualizer();
  void OnHScroll();
  void OnEqualizerCheck();
  void OnEqualizerReset();

  void OnAbout();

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

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDestroy() override;
  // Every way of closing ends here: a running job is stopped first.
  void done(int result) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // A batch under way: its files, how far it got, what went wrong.
  struct BatchRun {
    std::vector<BatchFile> files;
    size_t next = 0;  // the file to start next
    int done = 0;     // files finished, failed or skipped
    QStringList failed;   // "name: reason"
    QStringList damaged;  // "name: damaged: ..."
    QStringList renamed;  // "name: written as NEW.wav"
    QString stoppedText;  // what the stopped file's destination holds
    QString loadedName;   // the Name field before the batch
    bool stopped = false;
  };

  void ConnectMessageMap();
  void ConnectWorker();
  bool StartFromDialog(tonvert::OutputSink sink, const QString* plannedOutput);
  bool ConfirmReplace(const QStringList& existing);
  void ShowRunningLook();
  void ShowIdleLook();
  bool IsIdle() const;
  void OnJobEnded();
  void ShowJobOutcome();
  // The warning for `source` when its job found it damaged, empty for a whole
  // source. A single job shows it after "Conversion completed", a batch
  // lists it.
  static QString DamageText(const QString& source, const tonvert::JobResult& result);
  void ShowCompletion(const QString& text);
  void FinishClosing(int result);
  void CloseCompletionBox();
  void StopAndWaitForJob();  // for a dialog destroyed while its job runs
  void StartNextBatchFile();
  void NoteBatchResult(const BatchFile& file);
  void FinishBatch();
  QMessageBox::StandardButton Tell(const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                   const QString& title = QStringLiteral("TonVert"));
  void ShowOptionList(const tonvert::OptionList& list);
  void ReadSettingsEntry();
  void WriteSettingsEntry();
  tonvert::EqualizerValues SliderValues() const;
  void SetSliderValues(const tonvert::EqualizerValues& values);

  QTimer m_timer{this};  // timer 1: the run watcher's tick
  // While a batch runs, the watcher also looks more often, so that the next
  // file starts soon after the previous one ended.
  QTimer m_batchTimer{this};
  bool m_bFileLoaded = false;  // a Load succeeded: Convert and Play have a file
  bool m_bJobPending = false;  // a job started here whose end the watcher has not seen yet
  bool m_bClosing = false;
  std::optional<BatchRun> m_batch;
  // How the worker reaches the dialog: bar 1010 and the completion box.
  tonvert::ProgressControl m_progress{};
  tonvert::OwnerWindow m_owner{};
};
