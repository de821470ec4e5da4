#pragma once
// CConverterDlg: the main window (template 102). It shows what the loaded
// source holds, offers its output options, and carries the commands, the
// equalizer panel and the two progress bars.

#include <QIcon>
#include <QString>
#include <QTimer>

#include "audio/equalizer_entry.h"
#include "core/stream_info.h"
#include "ui/dialog.h"

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace tonvert {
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

 private:
  void ConnectMessageMap();
  void ShowOptionList(const tonvert::OptionList& list);
  void ReadSettingsEntry();
  void WriteSettingsEntry();
  tonvert::EqualizerValues SliderValues() const;
  void SetSliderValues(const tonvert::EqualizerValues& values);

  QTimer m_timer;  // timer 1: the run watcher's tick
};
