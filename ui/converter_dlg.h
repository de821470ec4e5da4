#pragma once
// CConverterDlg: the main window. It shows what the loaded source holds,
// offers its output options, and carries the commands, the equalizer panel
// and the two progress bars. Convert and Play run through its job runner,
// batches through its batch runner.
//
// Every control with an id has the id in decimal as its object name
// (ui/control_placer.h): the Load button is findChild<QPushButton*>("1006").
// The controls hold the dialog's state: the fields' texts, the check box's
// state and the sliders' positions are read from them, nowhere else.

#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "audio/equalizer_entry.h"
#include "core/output_types.h"
#include "core/stream_info.h"
#include "ui/batch_runner.h"
#include "ui/job_runner.h"

class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QSlider;

namespace tonvert {
struct JobResult;
struct OptionList;

// Controls of the main dialog.
constexpr int kIdCancel = 2;  // "E&xit"
constexpr int kIdAppAbout = 57664;
constexpr int kIdcName = 1000;
constexpr int kIdcCodec = 1001;
constexpr int kIdcFileLength = 1002;
constexpr int kIdcTitle = 1003;
constexpr int kIdcAuthor = 1004;
constexpr int kIdcCopyright = 1005;
constexpr int kIdcLoad = 1006;
constexpr int kIdcConvert = 1007;
constexpr int kIdcOptions = 1008;
constexpr int kIdcInfo = 1009;
constexpr int kIdcFileProgress = 1010;
constexpr int kIdcDestination = 1011;
constexpr int kIdcBatchConvert = 1012;
constexpr int kIdcBatchProgress = 1013;
constexpr int kIdcEq60Hz = 1024;
constexpr int kIdcPreamp = 1025;
constexpr int kIdcEq100Hz = 1026;
constexpr int kIdcEq175Hz = 1027;
constexpr int kIdcEq250Hz = 1028;
constexpr int kIdcEq500Hz = 1029;
constexpr int kIdcEq1kHz = 1030;
constexpr int kIdcEq2kHz = 1031;
constexpr int kIdcEq4kHz = 1032;
constexpr int kIdcEq8kHz = 1033;
constexpr int kIdcEq16kHz = 1034;
constexpr int kIdcEqualizerCheck = 1035;
constexpr int kIdcPlayStop = 1036;
constexpr int kIdcEqualizerReset = 1037;
constexpr int kIdcPosition = 1038;

// The eleven equalizer sliders, in the order of the settings entry.
constexpr int kEqualizerSliderCount = kEntryValueCount - 1;
constexpr int kEqualizerSliderIds[kEqualizerSliderCount] = {
    kIdcPreamp,  kIdcEq8kHz, kIdcEq60Hz,  kIdcEq500Hz, kIdcEq4kHz,  kIdcEq2kHz,
    kIdcEq250Hz, kIdcEq1kHz, kIdcEq175Hz, kIdcEq16kHz, kIdcEq100Hz,
};

}  // namespace tonvert

class CConverterDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CConverterDlg(QWidget* parent = nullptr);
  // A dialog that goes away without being closed: the job runners stop
  // their jobs and wait for their ends.
  ~CConverterDlg() override;

  // The file to load as soon as the dialog shows (the program's argument).
  void SetStartupFile(const QString& path) { m_strStartupFile = path; }

 protected:
  // Every way of closing ends here: a running job is stopped first, and the
  // settings entry is written once the dialog closes.
  void done(int result) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  void ConnectCommands();

  // File commands.
  void OnLoadFile();
  void OnConvert();
  void OnPlayStop();
  // The end of a job of Convert or Play.
  void OnJobEnded(const tonvert::JobResult& result);
  // What Load does with the file once it is chosen; the program's argument
  // and a dropped file come here too.
  void LoadSourceFile(const QString& path);
  // Starts a job of the loaded file with the dialog's choices. False when
  // nothing started: the user has been told why, or chose not to replace
  // the WAV file.
  bool StartFromDialog(tonvert::OutputSink sink);
  // "Equalizer is for 'Resample for CD' only": turns the equalizer off
  // before a start whose option is another.
  void RefuseEqualizerForOtherModes();
  tonvert::OutputMode SelectedMode() const;
  bool ConfirmReplace(const QStringList& existing);

  // Batch conversion and the destination folder.
  void OnDestinationDir();
  void OnBatchConvert();
  void OnBatchFileStarting(const BatchFile& file);
  void OnBatchFinished(const BatchSummary& summary);

  // The file fields.
  void ShowFileInfo(const QString& name, const tonvert::StreamInfo& info);
  void ShowNoFileInfo(const QString& name);
  void ShowLoadedFile();
  void ShowOptionList(const tonvert::OptionList& list);

  // Equalizer panel.
  bool EqualizerOn() const;
  void PushEqualizerSettings();
  void RefreshEqualizer();
  void OnHScroll();
  void OnEqualizerCheck();
  void OnEqualizerReset();
  void ReadSettingsEntry();
  void WriteSettingsEntry();
  tonvert::EqualizerValues EqualizerState() const;
  void SetSliderValues(const tonvert::EqualizerValues& values);

  void OnAbout();

  void ShowRunningLook();
  void ShowIdleLook();
  bool IsIdle() const;
  void ShowJobOutcome(const tonvert::JobResult& result, const QString& output);
  void ShowCompletion(const QString& text);
  void FinishClosing(int result);
  QMessageBox::StandardButton Tell(const QString& text, QMessageBox::Icon icon = QMessageBox::Information,
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                   const QString& title = QStringLiteral("TonVert"));

  QString m_strDestination;
  int m_nMakeStereoIndex = -1;
  int m_nResampleIndex = -1;
  tonvert::StreamInfo m_info{};  // the loaded file's description

  QPushButton* m_btnLoad = nullptr;
  QPushButton* m_btnBatchConvert = nullptr;
  QPushButton* m_btnDestination = nullptr;
  QPushButton* m_btnPlayStop = nullptr;
  QPushButton* m_btnConvert = nullptr;
  QPushButton* m_btnAbout = nullptr;
  QPushButton* m_btnExit = nullptr;
  QPushButton* m_btnEqualizerReset = nullptr;
  QCheckBox* m_chkEqualizer = nullptr;
  QSlider* m_sldPosition = nullptr;
  QSlider* m_sldEqualizer[tonvert::kEqualizerSliderCount] = {};  // preamp first, then the bands in entry order
  QProgressBar* m_prgBatch = nullptr;
  QProgressBar* m_prgFile = nullptr;
  QLineEdit* m_edtInfo = nullptr;
  QLineEdit* m_edtAuthor = nullptr;
  QLineEdit* m_edtCodec = nullptr;
  QLineEdit* m_edtTitle = nullptr;
  QLineEdit* m_edtFileLength = nullptr;
  QLineEdit* m_edtCopyright = nullptr;
  QLineEdit* m_edtName = nullptr;
  QComboBox* m_cboOptions = nullptr;

  // The number the settings entry spells "on" with (any but 0), written
  // back as it was read while the check box stays on.
  int m_nEqualizerOnValue = 1;

  QIcon m_hAppIcon;
  QIcon m_hPlayIcon;
  QIcon m_hStopIcon;

  QString m_strStartupFile;
  QString m_strLoadedFile;  // the file of the last successful Load; empty before
  QString m_strJobOutput;   // the WAV file of the running Convert
  bool m_bClosing = false;
  int m_nCloseResult = 0;
  // Declared last: destroyed first, so that a running job has ended before
  // the controls it reports to go away.
  CJobRunner m_jobs;
  CBatchRunner m_batch;
};
