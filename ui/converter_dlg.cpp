#include "ui/converter_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "core/conversion_state.h"
#include "engine/file_description.h"
#include "engine/identify.h"
#include "engine/text_encoding.h"
#include "resources/resource_ids.h"
#include "ui/about_dlg.h"
#include "ui/converter_app.h"
#include "ui/error_box.h"
#include "ui/icon_resource.h"
#include "ui/prompts.h"

using namespace tonvert;

namespace {

// Slider ids in the order of the settings entry: the preamp, then the bands.
constexpr int kEqualizerSliderIds[kEqualizerSliderCount] = {
    kIdcPreamp, kIdcEq8kHz, kIdcEq60Hz,  kIdcEq500Hz, kIdcEq4kHz,  kIdcEq2kHz,
    kIdcEq250Hz, kIdcEq1kHz, kIdcEq175Hz, kIdcEq16kHz, kIdcEq100Hz,
};

const QString kSettingsSection = QStringLiteral("Settings");
const QString kSettingsEntry = QStringLiteral("Commom");
constexpr int kRunWatcherPeriodMs = 500;

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The file's own texts are Windows-1252 bytes.
QString FromFileText(const std::string& bytes) { return FromUtf8(SourceTextToUtf8(bytes)); }

// The list shown before any file is loaded.
OptionList InitialOptionList() {
  OptionList list;
  list.entries = {"Use original qualilty", "Make stereo", "Resample for CD"};
  list.makeStereoIndex = 1;
  list.resampleIndex = 2;
  list.selected = 0;
  return list;
}

// A single .ra or .rm file dropped on the dialog is loaded as Load would.
bool IsDroppableSource(const QMimeData* data) {
  if (data == nullptr || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile()) return false;
  const QString path = data->urls().constFirst().toLocalFile();
  return path.endsWith(QStringLiteral(".ra"), Qt::CaseInsensitive) ||
         path.endsWith(QStringLiteral(".rm"), Qt::CaseInsensitive);
}

}  // namespace

CConverterDlg::CConverterDlg(QWidget* parent)
    : CDialog(kIddConverter, parent),
      m_strAuthor(QStringLiteral("<none>")),
      m_strCopyright(QStringLiteral("<none>")),
      m_strFileLength(QStringLiteral("N/A")),
      m_strTitle(QStringLiteral("<none>")),
      m_strCodec(QStringLiteral("<none>")),
      m_strName(QStringLiteral("Press 'Load' button to open file")),
      m_strInfo(QStringLiteral("<none>")),
      m_hAppIcon(LoadIconResource(kIdiApplication)) {
  ConnectMessageMap();
}

// A dialog that goes away without being closed still lets its job end first:
// the worker calls into it until then.
CConverterDlg::~CConverterDlg() { StopAndWaitForJob(); }

void CConverterDlg::ConnectMessageMap() {
  OnCommand(kIdcLoad, &CConverterDlg::OnLoadFile);
  OnCommand(kIdcConvert, &CConverterDlg::OnConvert);
  OnCommand(kIdcPlayStop, &CConverterDlg::OnPlayStop);
  OnCommand(kIdcDestination, &CConverterDlg::OnDestinationDir);
  OnCommand(kIdcBatchConvert, &CConverterDlg::OnBatchConvert);
  m_timer.setObjectName(QStringLiteral("runWatcher"));
  connect(&m_timer, &QTimer::timeout, this, &CConverterDlg::OnTimer);
  connect(&m_batchTimer, &QTimer::timeout, this, &CConverterDlg::OnTimer);
  OnCommand(kIdAppAbout, &CConverterDlg::OnAbout);
  OnCommand(kIdcEqualizerCheck, &CConverterDlg::OnEqualizerCheck);
  OnCommand(kIdcEqualizerReset, &CConverterDlg::OnEqualizerReset);
  for (int id : kEqualizerSliderIds) {
    connect(qobject_cast<QSlider*>(GetDlgItem(id)), &QSlider::valueChanged, this, &CConverterDlg::OnHScroll);
  }
  connect(qobject_cast<QSlider*>(GetDlgItem(kIdcPosition)), &QSlider::valueChanged, this, &CConverterDlg::OnHScroll);
}

void CConverterDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kIdcLoad, m_btnLoad);
  DDX_Control(pDX, kIdcBatchConvert, m_btnBatchConvert);
  DDX_Control(pDX, kIdcDestination, m_btnDestination);
  DDX_Control(pDX, kIdcPlayStop, m_btnPlayStop);
  DDX_Control(pDX, kIdcPosition, m_sldPosition);
  for (int i = 0; i < kEqualizerSliderCount; ++i) DDX_Control(pDX, kEqualizerSliderIds[i], m_sldEqualizer[i]);
  DDX_Control(pDX, kIdcBatchProgress, m_prgBatch);
  DDX_Control(pDX, kIdcFileProgress, m_prgFile);
  DDX_Control(pDX, kIdcInfo, m_edtInfo);
  DDX_Control(pDX, kIdcAuthor, m_edtAuthor);
  DDX_Control(pDX, kIdcCodec, m_edtCodec);
  DDX_Control(pDX, kIdcTitle, m_edtTitle);
  DDX_Control(pDX, kIdcFileLength, m_edtFileLength);
  DDX_Control(pDX, kIdcCopyright, m_edtCopyright);
  DDX_Control(pDX, kIdcName, m_edtName);
  DDX_Control(pDX, kIdcConvert, m_btnConvert);
  DDX_Control(pDX, kIdcOptions, m_cboOptions);
  DDX_Text(pDX, kIdcAuthor, m_strAuthor);
  DDX_Text(pDX, kIdcCopyright, m_strCopyright);
  DDX_Text(pDX, kIdcFileLength, m_strFileLength);
  DDX_Text(pDX, kIdcTitle, m_strTitle);
  DDX_Text(pDX, kIdcCodec, m_strCodec);
  DDX_Text(pDX, kIdcName, m_strName);
  DDX_Text(pDX, kIdcInfo, m_strInfo);
  DDX_Check(pDX, kIdcEqualizerCheck, m_bEqualizer);
}

bool CConverterDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ConnectWorker();
  // The About command has no system-menu item here: these windows have no
  // system menu of the platform's kind; the "&About" button serves.
  setWindowIcon(m_hAppIcon);

  ShowOptionList(InitialOptionList());
  m_cboOptions->setEnabled(true);

  for (QSlider* slider : m_sldEqualizer) slider->setTickInterval(5);
  m_sldEqualizer[0]->setTickInterval(10);
  m_sldPosition->setTickInterval(10);

  m_sldPosition->setEnabled(false);
  m_btnPlayStop->setEnabled(false);

  m_hStopIcon = LoadIconResource(kIdiStop);
  m_hPlayIcon = LoadIconResource(kIdiPlay);
  m_btnPlayStop->setIcon(m_hPlayIcon);

  ReadSettingsEntry();
  RefreshEqualizer();

  m_timer.start(kRunWatcherPeriodMs);
  setAcceptDrops(true);
  if (!m_strStartupFile.isEmpty()) {
    // Once the dialog shows, so that an error box stands in front of it.
    QTimer::singleShot(0, this, [this] { LoadSourceFile(m_strStartupFile); });
  }
  return true;
}

void CConverterDlg::OnDestroy() {
  WriteSettingsEntry();
  m_timer.stop();
  CDialog::OnDestroy();
}

void CConverterDlg::OnLoadFile() {
  const QString path = Prompts().ChooseSourceFile(this);
  if (!path.isEmpty()) LoadSourceFile(path);
}

void CConverterDlg::LoadSourceFile(const QString& path) {
  if (!IsIdle()) return;  // the Name field belongs to the running job
  if (!IdentifySourceFile(QFile::encodeName(path).constData(), m_info)) {
    ShowErrorBox();  // the fields keep describing the file loaded before
    return;
  }
  m_strName = path;
  m_bFileLoaded = true;
  ShowFileInfo();
  m_btnConvert->setEnabled(true);
  m_btnPlayStop->setEnabled(true);
  FillOptionList();
  UpdateData(false);
}

void CConverterDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (IsIdle() && IsDroppableSource(event->mimeData())) event->acceptProposedAction();
}

void CConverterDlg::dropEvent(QDropEvent* event) {
  if (!IsIdle() || !IsDroppableSource(event->mimeData())) return;
  event->acceptProposedAction();
  const QString path = QDir::toNativeSeparators(event->mimeData()->urls().constFirst().toLocalFile());
  // After the drop has returned to its source, as a click's handler runs.
  QTimer::singleShot(0, this, [this, path] { LoadSourceFile(path); });
}

void CConverterDlg::ShowFileInfo() {
  const FileInfoTexts texts = DescribeFile(m_info);
  m_strCodec = FromFileText(texts.codec);
  m_strFileLength = FromUtf8(texts.fileLength);
  m_strInfo = FromUtf8(texts.info);
  m_strTitle = FromFileText(texts.title);
  m_strAuthor = FromFileText(texts.author);
  m_strCopyright = FromFileText(texts.copyright);
}

void CConverterDlg::FillOptionList() { ShowOptionList(BuildOptionList(m_info)); }

void CConverterDlg::ShowOptionList(const OptionList& list) {
  m_cboOptions->clear();
  m_nMakeStereoIndex = list.makeStereoIndex;
  m_nResampleIndex = list.resampleIndex;
  for (const std::string& entry : list.entries) m_cboOptions->addItem(FromUtf8(entry));
  m_cboOptions->setCurrentIndex(list.selected);
  FitListToEntries(m_cboOptions);
}

// An empty entry means Reset and off; otherwise the numbers that can be read
// are taken and the rest keep the Reset values. The sliders clamp to 0..100.
void CConverterDlg::ReadSettingsEntry() {
  const CConverterApp* app = AfxGetApp();
  const QString text = app != nullptr ? app->GetProfileString(kSettingsSection, kSettingsEntry) : QString();
  if (text.isEmpty()) {
    m_bEqualizer = 0;
    OnEqualizerReset();
    return;
  }
  EqualizerValues values;
  ParseEqualizerEntry(text.toStdString(), values);
  SetSliderValues(values);
  m_bEqualizer = values.enabled;
}

void CConverterDlg::WriteSettingsEntry() {
  CConverterApp* app = AfxGetApp();
  if (app == nullptr) return;
  EqualizerValues values = SliderValues();
  values.enabled = m_bEqualizer;
  app->WriteProfileString(kSettingsSection, kSettingsEntry, QString::fromStdString(FormatEqualizerEntry(values)));
}

EqualizerValues CConverterDlg::SliderValues() const {
  EqualizerValues values;
  values.preamp = m_sldEqualizer[0]->value();
  for (int i = 1; i < kEqualizerSliderCount; ++i) values.band[kEntryBandOrder[i - 1]] = m_sldEqualizer[i]->value();
  return values;
}

// Setting positions from the program is no scroll notification.
void CConverterDlg::SetSliderValues(const EqualizerValues& values) {
  for (int i = 0; i < kEqualizerSliderCount; ++i) {
    const QSignalBlocker quiet(m_sldEqualizer[i]);
    m_sldEqualizer[i]->setValue(i == 0 ? values.preamp : values.band[kEntryBandOrder[i - 1]]);
  }
}

void CConverterDlg::PushEqualizerSettings() {
  EqualizerValues values = SliderValues();
  values.enabled = m_bEqualizer;
  StoreEqualizerValues(values, State().equalizer);
  State().curveDirty = true;
}

void CConverterDlg::RefreshEqualizer() {
  for (QSlider* slider : m_sldEqualizer) slider->setEnabled(m_bEqualizer != 0);
  UpdateData(false);
  PushEqualizerSettings();
  State().curveDirty = true;
}

void CConverterDlg::OnHScroll() { RefreshEqualizer(); }

void CConverterDlg::OnEqualizerCheck() {
  const int selected = m_cboOptions->currentIndex();
  m_bEqualizer = m_bEqualizer == 0 ? 1 : 0;
  if (m_bEqualizer != 0 && selected != m_nResampleIndex) {
    if (State().busy) {
      m_bEqualizer = 0;
      Tell(QStringLiteral("Equalizer is for 'Resample for CD' only."), QMessageBox::NoIcon, QMessageBox::Ok,
           QStringLiteral("TONVERT"));
    } else {
      m_cboOptions->setCurrentIndex(m_nResampleIndex);
    }
  }
  RefreshEqualizer();
}

void CConverterDlg::OnEqualizerReset() {
  SetSliderValues(EqualizerValues{});
  RefreshEqualizer();
}

void CConverterDlg::OnAbout() {
  CAboutDlg about(this);
  about.DoModal();
}
