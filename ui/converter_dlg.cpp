#include "ui/converter_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include "core/conversion_state.h"
#include "engine/damage_text.h"
#include "engine/file_description.h"
#include "engine/identify.h"
#include "engine/output_path.h"
#include "engine/stop_text.h"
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
const QString kNoFileName = QStringLiteral("Press 'Load' button to open file");
// Spelt so on purpose: it is the entry that saved settings hold.
const QString kSettingsEntry = QStringLiteral("Commom");

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The file's own texts: UTF-8 when they are, otherwise Windows-1252 bytes.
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
      m_strName(kNoFileName),
      m_hAppIcon(LoadIconResource(kIdiApplication)),
      // A batch's stopped file leaves no part under its name.
      m_batch(m_jobs, [this](const BatchFile& file) {
        return StartFromDialog(OutputSink::FileQuiet, file.source, file.output, StoppedOutput::Discard);
      }) {
  ShowNoFileInfo();
  ConnectMessageMap();
}

// The texts of the file fields before any file is loaded, Name aside.
void CConverterDlg::ShowNoFileInfo() {
  m_strAuthor = m_strCopyright = m_strTitle = m_strCodec = m_strInfo = QStringLiteral("<none>");
  m_strFileLength = QStringLiteral("N/A");
}

// A dialog that goes away without being closed: the job runner stops its job
// and waits for its end.
CConverterDlg::~CConverterDlg() {
  m_bClosing = true;
  m_batch.Abandon();
}

void CConverterDlg::ConnectMessageMap() {
  OnCommand(kIdcLoad, &CConverterDlg::OnLoadFile);
  OnCommand(kIdcConvert, &CConverterDlg::OnConvert);
  OnCommand(kIdcPlayStop, &CConverterDlg::OnPlayStop);
  OnCommand(kIdcDestination, &CConverterDlg::OnDestinationDir);
  OnCommand(kIdcBatchConvert, &CConverterDlg::OnBatchConvert);
  connect(&m_jobs, &CJobRunner::ended, this, &CConverterDlg::OnTimer);
  connect(&m_jobs, &CJobRunner::positionChanged, this, [this](int position) { m_prgFile->setValue(position); });
  connect(&m_jobs, &CJobRunner::completionRequested, this, &CConverterDlg::ShowCompletion);
  connect(&m_batch, &CBatchRunner::fileStarting, this, &CConverterDlg::OnBatchFileStarting);
  connect(&m_batch, &CBatchRunner::progressChanged, this, [this](int percent) { m_prgBatch->setValue(percent); });
  connect(&m_batch, &CBatchRunner::finished, this, &CConverterDlg::OnBatchFinished);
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

  setAcceptDrops(true);
  if (!m_strStartupFile.isEmpty()) {
    // Once the dialog shows, so that an error box stands in front of it.
    QTimer::singleShot(0, this, [this] { LoadSourceFile(m_strStartupFile); });
  }
  return true;
}

void CConverterDlg::OnDestroy() {
  WriteSettingsEntry();
  CDialog::OnDestroy();
}

void CConverterDlg::OnLoadFile() {
  const QString path = Prompts().ChooseSourceFile(this);
  if (!path.isEmpty()) LoadSourceFile(path);
}

void CConverterDlg::LoadSourceFile(const QString& path) {
  if (!IsIdle()) return;  // the fields describe the running job's file
  const Identification identified = IdentifySourceFile(QFile::encodeName(path).constData(), m_info);
  if (!identified) State().lastError = identified.code;
  State().missingCodec = identified.missingCodec;
  if (!identified) {
    ShowErrorBox();  // the fields keep describing the file loaded before
    return;
  }
  m_strName = path;
  m_strLoadedFile = path;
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

void CConverterDlg::ShowFileInfo() { ShowFileInfo(m_info); }

void CConverterDlg::ShowFileInfo(const StreamInfo& info) {
  const FileInfoTexts texts = DescribeFile(info);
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
  m_jobs.EqualizerChanged();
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

// The commands that run jobs: Convert, Play/Stop, the start routine they
// share, the run watcher, and closing while a job runs.

void CConverterDlg::OnConvert() { StartFromDialog(OutputSink::FileWithNotice); }

void CConverterDlg::OnPlayStop() {
  if (m_jobs.IsRunning() || m_batch.IsRunning()) {
    m_batch.Stop();  // and no further file starts
    m_jobs.RequestStop();
    m_btnPlayStop->setIcon(m_hPlayIcon);
  } else {
    StartFromDialog(OutputSink::Playback);
  }
  UpdateData(false);
}

bool CConverterDlg::StartFromDialog(OutputSink sink) {
  const QString output = QFile::decodeName(
      QByteArray::fromStdString(BuildOutputPath(QFile::encodeName(m_strName).toStdString(),
                                                QFile::encodeName(m_strDestination).toStdString())));
  const bool started = StartFromDialog(sink, m_strName, output);
  m_bSingleJob = started;
  m_strJobOutput = output;
  return started;
}

bool CConverterDlg::StartFromDialog(OutputSink sink, const QString& source, const QString& output,
                                    StoppedOutput stopped) {
  const int selected = m_cboOptions->currentIndex();
  if (m_bEqualizer != 0 && selected != m_nResampleIndex) {
    m_bEqualizer = 0;
    Tell(QStringLiteral("Equalizer is for 'Resample for CD' only.\n Equalizer disabled."), QMessageBox::NoIcon,
         QMessageBox::Ok, QStringLiteral("TONVERT"));
    RefreshEqualizer();
  }
  ShowRunningLook();
  PushEqualizerSettings();

  OutputMode mode = OutputMode::UseOriginal;
  if (selected == m_nMakeStereoIndex) {
    mode = OutputMode::MakeStereo;
  } else if (selected == m_nResampleIndex) {
    mode = OutputMode::ResampleForCD;
  }

  // A batch has asked about its existing files before it started.
  if (sink == OutputSink::FileWithNotice && QFileInfo::exists(output) && !ConfirmReplace({output})) {
    ShowIdleLook();
    return false;
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool started = m_jobs.Start(source, output, sink, mode, stopped);
  m_prgFile->setValue(0);
  // Before any box: the wait cursor covers the start only.
  QApplication::restoreOverrideCursor();
  if (!started && !m_batch.IsRunning()) {  // a batch lists its failures at its end
    // Idle first: the error box has no owner, so the dialog stays usable.
    ShowIdleLook();
    ShowErrorBox();
  }
  return started;
}

bool CConverterDlg::ConfirmReplace(const QStringList& existing) {
  const QString text = existing.join(QLatin1Char('\n')) + QStringLiteral(" already exists.\nDo you want to replace it?");
  return Tell(text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CConverterDlg::OnTimer(const JobResult& result) {
  if (!m_bSingleJob) return;  // a batch's file: the batch runner goes on
  m_bSingleJob = false;
  if (m_bClosing) {
    FinishClosing(m_nCloseResult);
    return;
  }
  ShowIdleLook();
  ShowJobOutcome(result, m_strJobOutput);
}

// What the user learns of a job once it has ended. A success with the
// notice sink has shown "Conversion completed" already; a stopped Convert
// says what its WAV file keeps.
void CConverterDlg::ShowJobOutcome(const JobResult& result, const QString& output) {
  if (result.outcome == JobOutcome::Failed) {
    State().lastError = result.code;
    ShowErrorBox();
    return;
  }
  if (result.outcome == JobOutcome::Stopped) {
    if (WritesFile(State().outputSink)) {
      Tell(QFile::decodeName(QByteArray::fromStdString(StoppedFileText(QFile::encodeName(output).toStdString(), result))));
    }
    return;
  }
  const std::string name = QFile::encodeName(QFileInfo(m_strName).fileName()).toStdString();
  const QString damage = QFile::decodeName(QByteArray::fromStdString(DamageWarning(name, result.damage)));
  if (!damage.isEmpty()) Tell(damage, QMessageBox::Warning);
}

void CConverterDlg::ShowCompletion(const QString& text) {
  if (m_bClosing) return;  // the user is leaving: nothing to confirm
  Tell(text);
}

void CConverterDlg::ShowRunningLook() {
  for (QWidget* control : {static_cast<QWidget*>(m_btnConvert), static_cast<QWidget*>(m_btnLoad),
                           static_cast<QWidget*>(m_cboOptions), static_cast<QWidget*>(m_btnBatchConvert),
                           static_cast<QWidget*>(m_btnDestination)}) {
    control->setEnabled(false);
  }
  m_btnPlayStop->setEnabled(true);
  m_btnPlayStop->setIcon(m_hStopIcon);
}

void CConverterDlg::ShowIdleLook() {
  for (QWidget* control : {static_cast<QWidget*>(m_btnLoad), static_cast<QWidget*>(m_cboOptions),
                           static_cast<QWidget*>(m_btnBatchConvert), static_cast<QWidget*>(m_btnDestination)}) {
    control->setEnabled(true);
  }
  // Convert and Play need a loaded file, also after a batch started without one.
  m_btnConvert->setEnabled(m_bFileLoaded);
  m_btnPlayStop->setEnabled(m_bFileLoaded);
  m_btnPlayStop->setIcon(m_hPlayIcon);
  m_prgFile->setValue(0);
}

bool CConverterDlg::IsIdle() const { return !m_jobs.IsRunning() && !m_batch.IsRunning(); }

// Closing while a job runs asks it to stop and closes once the job runner
// has reported its end. The close does not wait inside this call: it may
// come from within one of the job's calls into this thread.
void CConverterDlg::done(int result) {
  if (m_bClosing) return;  // already closing: the first close finishes
  m_bClosing = true;
  m_batch.Abandon();
  if (!m_jobs.IsRunning()) {
    FinishClosing(result);
    return;
  }
  m_nCloseResult = result;
  m_bSingleJob = true;  // whatever job runs, its end closes the dialog
  m_jobs.RequestStop();
  CloseCompletionBox();
}

void CConverterDlg::FinishClosing(int result) {
  CDialog::done(result);
  m_bClosing = false;
}

// A completion box of the job holds the job until it is closed.
void CConverterDlg::CloseCompletionBox() {
  for (QMessageBox* box : findChildren<QMessageBox*>()) {
    if (box->isVisible()) box->reject();
  }
}

QMessageBox::StandardButton CConverterDlg::Tell(const QString& text, QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons, const QString& title) {
  return Prompts().MessageBox(this, text, title, icon, buttons);
}

// Destination directory and Batch convert. The batch runner drives the
// batch from the event loop: the dialog stays responsive and the play/stop
// button stops the batch.

void CConverterDlg::OnDestinationDir() {
  const QString folder = Prompts().ChooseFolder(this, QStringLiteral("Choose destination directory."));
  if (!folder.isEmpty()) {
    m_strDestination = folder;
    return;
  }
  if (m_strDestination.isEmpty()) return;
  if (Tell(QStringLiteral("Save converted files in orignal's directory?"), QMessageBox::Question,
           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    m_strDestination.clear();
  }
}

void CConverterDlg::OnBatchConvert() {
  if (!IsIdle()) return;
  const QString folder = Prompts().ChooseFolder(this, QStringLiteral("Choose source files directory"));
  if (folder.isEmpty()) return;
  const int count = m_batch.Plan(folder, m_strDestination);
  if (count == 0) {
    Tell(QStringLiteral("No RealAudio files (*.ra;*.rm) found in directory:\n %1").arg(folder),
         QMessageBox::Critical);
    return;
  }
  const QString question =
      QStringLiteral("%1 RealAudio file(s) (*.ra;*.rm) found in directory: \n%2Proceed batch conversion?")
          .arg(count)
          .arg(folder);
  if (Tell(question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;
  const QStringList existing = m_batch.ExistingOutputs();
  // One question for all of them; No keeps every existing WAV file.
  if (!existing.isEmpty() && !ConfirmReplace(existing)) m_batch.KeepExistingOutputs();
  m_batch.Start();
}

// The fields show the file being converted; Name shows it only, the loaded
// file stays the one Convert and Play take.
void CConverterDlg::OnBatchFileStarting(const BatchFile& file) {
  StreamInfo info{};
  const ErrorCode before = State().lastError;
  const Identification identified = IdentifySourceFile(QFile::encodeName(file.source).constData(), info);
  State().missingCodec = identified.missingCodec;
  if (identified) {
    ShowFileInfo(info);
  } else {
    ShowNoFileInfo();  // its job says why; until then the fields name no other file's format
  }
  State().lastError = before;
  m_strName = file.source;
  UpdateData(false);
}

// Both bars at rest, the loaded file's fields back; then "Conversion
// completed" (or why nothing was converted) unless the user stopped the
// batch, and one box with the files that failed, those read with damage,
// those without audio and those written under another name.
void CConverterDlg::OnBatchFinished(const BatchSummary& summary) {
  if (m_bClosing) return;
  m_prgFile->setValue(0);
  m_prgBatch->setValue(0);
  if (m_bFileLoaded) {
    m_strName = m_strLoadedFile;
    ShowFileInfo();
  } else {
    m_strName = kNoFileName;
    ShowNoFileInfo();
  }
  UpdateData(false);
  ShowIdleLook();
  if (!summary.stopped) {
    const bool nothingConverted = summary.converted == 0 && summary.failed.isEmpty();
    Tell(nothingConverted && summary.kept > 0
             ? QStringLiteral("No file converted: the WAV file of each file found exists already, and was kept.")
             : QStringLiteral("Conversion completed"));
  }
  QStringList report;
  const auto addSection = [&report](const QString& heading, const QStringList& lines) {
    if (lines.isEmpty()) return;
    if (!report.isEmpty()) report << QString();
    report << heading << lines;
  };
  if (!summary.stoppedText.isEmpty()) addSection(QStringLiteral("Stopped:"), {summary.stoppedText});
  addSection(QStringLiteral("Not converted:"), summary.failed);
  addSection(QStringLiteral("Converted, but the source is damaged:"), summary.damaged);
  addSection(QStringLiteral("Converted, but the source holds no audio:"), summary.empty);
  addSection(QStringLiteral("Another file of the batch had the same name:"), summary.renamed);
  if (!report.isEmpty()) Tell(report.join(QLatin1Char('\n')), QMessageBox::Warning);
}
