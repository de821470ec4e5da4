#include "ui/converter_dlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>

#include "core/conversion_state.h"
#include "engine/damage_text.h"
#include "engine/file_description.h"
#include "engine/identify.h"
#include "engine/output_path.h"
#include "engine/stop_text.h"
#include "engine/text_encoding.h"
#include "resources/icons.h"
#include "ui/about_dlg.h"
#include "ui/control_placer.h"
#include "ui/error_box.h"
#include "ui/icon_resource.h"
#include "ui/prompts.h"
#include "ui/settings_store.h"

using namespace tonvert;

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kNoFileName = QStringLiteral("Press 'Load' button to open file");
// Spelt so on purpose: it is the entry that saved settings hold.
const QString kSettingsEntry = QStringLiteral("Commom");

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString FromFileSystem(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToFileSystem(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The file's own texts: UTF-8 when they are, otherwise Windows-1252 bytes.
QString FromFileText(const std::string& bytes) { return FromUtf8(SourceTextToUtf8(bytes)); }

// A long text shows from its start, as the platform's edit does.
void SetField(QLineEdit* field, const QString& text) {
  field->setText(text);
  field->setCursorPosition(0);
}

// QLineEdit's own margin on each side of its text, within the contents.
constexpr int kLineEditTextMargin = 2;

// The width a line edit gives its text.
int TextRoom(const QLineEdit* field) {
  QStyleOptionFrame frame;
  frame.initFrom(field);
  frame.rect = field->rect();
  frame.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field) : 0;
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
  const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field);
  const QMargins margins = field->textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditTextMargin;
}

// A path too long for the field loses its middle, so that the file's name
// shows; the tooltip holds it whole. The tooltip is set first: whoever
// watches the text sees the whole path with it.
void SetPathField(QLineEdit* field, const QString& path) {
  field->setToolTip(path);
  SetField(field, field->fontMetrics().elidedText(path, Qt::ElideMiddle, TextRoom(field)));
}

// The list shown before any file is loaded.
OptionList InitialOptionList() {
  OptionList list;
  list.entries = {"Use original qualilty", "Make stereo", "Resample for CD"};
  list.makeStereoIndex = 1;
  list.resampleIndex = 2;
  list.selected = 0;
  return list;
}

// Widens the open list of `combo` so that its longest entry shows whole.
void FitListToEntries(QComboBox* combo) {
  const QFontMetrics metrics(combo->view()->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
  // Room for the item's own margins, the list's frame and its scroll bar.
  const int margins = 2 * metrics.averageCharWidth() + 2 * combo->view()->frameWidth() +
                      combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo->view());
  combo->view()->setMinimumWidth(widest + margins);
}

// One local file dropped on the dialog is loaded as Load would, whatever
// its name: Load's picker takes any file too, and says what is wrong with
// one that holds no RealAudio.
bool IsDroppableSource(const QMimeData* data) {
  return data != nullptr && data->urls().size() == 1 && data->urls().constFirst().isLocalFile();
}

// A drop only reads the file: taken as a copy, never as a move, after
// which the drag's source could delete its file.
bool TakeAsCopy(QDropEvent* event) {
  if (!event->possibleActions().testFlag(Qt::CopyAction)) return false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

CConverterDlg::CConverterDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_hAppIcon(LoadIconResource(kIdiApplication)),
      m_hPlayIcon(LoadIconResource(kIdiPlay)),
      m_hStopIcon(LoadIconResource(kIdiStop)) {
  // The About command has no system-menu item here: these windows have no
  // system menu of the platform's kind; the "&About" button serves.
  setWindowTitle(QStringLiteral("RA decoder (beta version, bld 021798) - FFT 1024 (Pentium-II)"));
  setWindowIcon(m_hAppIcon);
  CreateControls();
  ShowNoFileInfo(kNoFileName);
  ShowOptionList(InitialOptionList());
  ReadSettingsEntry();
  RefreshEqualizer();
  ConnectCommands();
  setAcceptDrops(true);
  m_edtName->setFocus(Qt::TabFocusReason);  // the first tab stop
}

CConverterDlg::~CConverterDlg() = default;

// The layout in dialog units, in tab order.
void CConverterDlg::CreateControls() {
  ControlPlacer place(this, 431, 191);
  place.Group(QStringLiteral("File info"), {2, 3, 198, 142});
  const auto field = [&place](const char* label, QRect labelPlace, int id, QRect fieldPlace) {
    place.Label(QString::fromLatin1(label), labelPlace);
    return place.Field(id, fieldPlace);
  };
  m_edtName = field("Name", {6, 18, 26, 8}, kIdcName, {34, 15, 158, 15});
  m_edtCodec = field("Codec", {6, 37, 26, 8}, kIdcCodec, {34, 35, 57, 12});
  m_edtFileLength = field("File length", {98, 36, 40, 8}, kIdcFileLength, {140, 34, 52, 14});
  m_edtInfo = field("Info", {6, 54, 26, 8}, kIdcInfo, {34, 51, 158, 14});
  m_edtTitle = field("Title", {6, 72, 26, 8}, kIdcTitle, {34, 69, 158, 14});
  m_edtAuthor = field("Author", {6, 90, 26, 8}, kIdcAuthor, {34, 87, 158, 14});
  m_edtCopyright = field("(C)", {6, 107, 26, 8}, kIdcCopyright, {34, 104, 158, 14});
  place.Label(QStringLiteral("Options"), {6, 128, 26, 8});
  m_cboOptions = place.ComboBox(kIdcOptions, {34, 126, 158, 76});

  place.Group(QStringLiteral("Control"), {204, 3, 84, 142});
  m_btnLoad = place.Button(kIdcLoad, QStringLiteral("&Load RealAudio File"), {211, 20, 70, 14});
  m_btnConvert = place.Button(kIdcConvert, QStringLiteral("&Convert"), {211, 38, 69, 14});
  m_btnConvert->setEnabled(false);  // until a file is loaded
  m_btnDestination = place.Button(kIdcDestination, QStringLiteral("&Destination directory"), {211, 57, 69, 14});
  m_btnBatchConvert = place.Button(kIdcBatchConvert, QStringLiteral("&Batch convert"), {211, 76, 70, 14});
  m_btnAbout = place.Button(kIdAppAbout, QStringLiteral("&About"), {211, 96, 69, 14});
  m_btnExit = place.Button(kIdCancel, QStringLiteral("E&xit"), {211, 115, 69, 14});

  place.Group(QStringLiteral("Equalizer"), {294, 4, 128, 158});
  m_chkEqualizer = place.CheckBox(kIdcEqualizerCheck, QStringLiteral("Enable equalizer (CD)"), {299, 13, 84, 10});
  m_btnEqualizerReset = place.Button(kIdcEqualizerReset, QStringLiteral("Reset"), {387, 11, 32, 13});
  struct BandRow {
    int id;
    const char* label;
    int y;
  };
  constexpr BandRow kBandRows[] = {
      {kIdcEq16kHz, "16kHz", 24},  {kIdcEq8kHz, "8kHz", 35},   {kIdcEq4kHz, "4kHz", 46},   {kIdcEq2kHz, "2kHz", 57},
      {kIdcEq1kHz, "1kHz", 68},    {kIdcEq500Hz, "500Hz", 81}, {kIdcEq250Hz, "250Hz", 93}, {kIdcEq175Hz, "175Hz", 105},
      {kIdcEq100Hz, "100Hz", 117}, {kIdcEq60Hz, "60Hz", 128},
  };
  const auto slider = [this, &place](int id, QRect units) {
    QSlider* created = place.Slider(id, units, true, true);
    created->setTickInterval(5);
    const int* entryPosition = std::find(std::begin(kEqualizerSliderIds), std::end(kEqualizerSliderIds), id);
    m_sldEqualizer[entryPosition - std::begin(kEqualizerSliderIds)] = created;
    return created;
  };
  for (const BandRow& row : kBandRows) {
    slider(row.id, {296, row.y, 100, 11});
    place.Label(QString::fromLatin1(row.label), {398, row.y + 2, 22, 8});
  }
  slider(kIdcPreamp, {296, 140, 100, 11})->setTickInterval(10);
  place.Label(QStringLiteral("Preamp"), {335, 152, 26, 8});

  m_btnPlayStop = place.Button(kIdcPlayStop, QString(), {293, 168, 20, 17});
  m_btnPlayStop->setAccessibleName(QStringLiteral("play"));
  m_btnPlayStop->setIcon(m_hPlayIcon);
  m_btnPlayStop->setEnabled(false);  // until a file is loaded
  m_sldPosition = place.Slider(kIdcPosition, {318, 169, 108, 17}, false, false);
  m_sldPosition->setTickInterval(10);
  m_sldPosition->setEnabled(false);  // never moved by the user
  m_prgFile = place.ProgressBar(kIdcFileProgress, {33, 169, 158, 14});
  m_prgBatch = place.ProgressBar(kIdcBatchProgress, {204, 169, 83, 14});
  place.Icon(kIdiApplication, 2, 171);
}

void CConverterDlg::ConnectCommands() {
  connect(m_btnLoad, &QPushButton::clicked, this, &CConverterDlg::OnLoadFile);
  connect(m_btnConvert, &QPushButton::clicked, this, &CConverterDlg::OnConvert);
  connect(m_btnPlayStop, &QPushButton::clicked, this, &CConverterDlg::OnPlayStop);
  connect(m_btnDestination, &QPushButton::clicked, this, &CConverterDlg::OnDestinationDir);
  connect(m_btnBatchConvert, &QPushButton::clicked, this, &CConverterDlg::OnBatchConvert);
  connect(m_btnAbout, &QPushButton::clicked, this, &CConverterDlg::OnAbout);
  connect(m_btnExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_chkEqualizer, &QCheckBox::clicked, this, &CConverterDlg::OnEqualizerCheck);
  connect(m_btnEqualizerReset, &QPushButton::clicked, this, &CConverterDlg::OnEqualizerReset);
  for (QSlider* slider : m_sldEqualizer) connect(slider, &QSlider::valueChanged, this, &CConverterDlg::OnHScroll);

  connect(&m_jobs, &CJobRunner::ended, this, &CConverterDlg::OnJobEnded);
  connect(&m_jobs, &CJobRunner::positionChanged, m_prgFile, &QProgressBar::setValue);
  connect(&m_jobs, &CJobRunner::completionRequested, this, &CConverterDlg::ShowCompletion);
  connect(&m_batch, &CBatchRunner::fileStarting, this, &CConverterDlg::OnBatchFileStarting);
  connect(&m_batch, &CBatchRunner::filePositionChanged, m_prgFile, &QProgressBar::setValue);
  connect(&m_batch, &CBatchRunner::progressChanged, m_prgBatch, &QProgressBar::setValue);
  connect(&m_batch, &CBatchRunner::finished, this, &CConverterDlg::OnBatchFinished);
}

void CConverterDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_strStartupFile.isEmpty()) return;
  const QString path = m_strStartupFile;
  m_strStartupFile.clear();
  // Once the dialog shows, so that an error box stands in front of it.
  QTimer::singleShot(0, this, [this, path] { LoadSourceFile(path); });
}

// Enter presses the focused push button; anywhere else it is the accept
// command, which closes the dialog as Escape does.
void CConverterDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || event->modifiers() != Qt::NoModifier) {
    QDialog::keyPressEvent(event);
    return;
  }
  if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
    if (button->isEnabled()) button->click();
  } else {
    accept();
  }
}

void CConverterDlg::OnLoadFile() {
  const QString path = Prompts().ChooseSourceFile(this);
  if (!path.isEmpty()) LoadSourceFile(path);
}

void CConverterDlg::LoadSourceFile(const QString& path) {
  if (!IsIdle()) return;  // the fields describe the running job's file
  StreamInfo info{};
  const Identification identified = IdentifySourceFile(QFile::encodeName(path).constData(), info);
  if (!identified) State().lastError = identified.code;
  State().missingCodec = identified.missingCodec;
  if (!identified) {
    ShowErrorBox();  // the fields keep describing the file loaded before
    return;
  }
  m_info = info;
  m_strLoadedFile = path;
  ShowLoadedFile();
  m_btnConvert->setEnabled(true);
  m_btnPlayStop->setEnabled(true);
  ShowOptionList(BuildOptionList(m_info));
}

void CConverterDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (IsIdle() && IsDroppableSource(event->mimeData())) TakeAsCopy(event);
}

void CConverterDlg::dropEvent(QDropEvent* event) {
  if (!IsIdle() || !IsDroppableSource(event->mimeData()) || !TakeAsCopy(event)) return;
  const QString path = QDir::toNativeSeparators(event->mimeData()->urls().constFirst().toLocalFile());
  // After the drop has returned to its source, as a click's handler runs.
  QTimer::singleShot(0, this, [this, path] { LoadSourceFile(path); });
}

void CConverterDlg::ShowFileInfo(const QString& name, const StreamInfo& info) {
  const FileInfoTexts texts = DescribeFile(info);
  SetPathField(m_edtName, name);
  SetField(m_edtCodec, FromFileText(texts.codec));
  SetField(m_edtFileLength, FromUtf8(texts.fileLength));
  SetField(m_edtInfo, FromUtf8(texts.info));
  SetField(m_edtTitle, FromFileText(texts.title));
  SetField(m_edtAuthor, FromFileText(texts.author));
  SetField(m_edtCopyright, FromFileText(texts.copyright));
}

void CConverterDlg::ShowNoFileInfo(const QString& name) {
  SetPathField(m_edtName, name);
  for (QLineEdit* field : {m_edtCodec, m_edtInfo, m_edtTitle, m_edtAuthor, m_edtCopyright}) {
    SetField(field, QStringLiteral("<none>"));
  }
  SetField(m_edtFileLength, QStringLiteral("N/A"));
}

void CConverterDlg::ShowLoadedFile() {
  if (m_strLoadedFile.isEmpty()) {
    ShowNoFileInfo(kNoFileName);
  } else {
    ShowFileInfo(m_strLoadedFile, m_info);
  }
}

void CConverterDlg::ShowOptionList(const OptionList& list) {
  m_cboOptions->clear();
  m_nMakeStereoIndex = list.makeStereoIndex;
  m_nResampleIndex = list.resampleIndex;
  for (const std::string& entry : list.entries) m_cboOptions->addItem(FromUtf8(entry));
  m_cboOptions->setCurrentIndex(list.selected);
  FitListToEntries(m_cboOptions);
}

// Equalizer panel: the check box and the eleven sliders are its state; the
// engine gets a copy at every change.

bool CConverterDlg::EqualizerOn() const { return m_chkEqualizer->isChecked(); }

// An empty entry means Reset and off; otherwise the numbers that can be read
// are taken and the rest keep the Reset values. The sliders clamp to 0..100.
void CConverterDlg::ReadSettingsEntry() {
  const QString text = ReadSettingsText(kSettingsSection, kSettingsEntry);
  EqualizerValues values;
  if (!text.isEmpty()) ParseEqualizerEntry(text.toStdString(), values);
  SetSliderValues(values);
  m_chkEqualizer->setChecked(values.enabled != 0);
  if (values.enabled != 0) m_nEqualizerOnValue = values.enabled;
}

void CConverterDlg::WriteSettingsEntry() {
  WriteSettingsText(kSettingsSection, kSettingsEntry, QString::fromStdString(FormatEqualizerEntry(EqualizerState())));
}

EqualizerValues CConverterDlg::EqualizerState() const {
  EqualizerValues values;
  values.preamp = m_sldEqualizer[0]->value();
  for (int i = 1; i < kEqualizerSliderCount; ++i) values.band[kEntryBandOrder[i - 1]] = m_sldEqualizer[i]->value();
  values.enabled = EqualizerOn() ? m_nEqualizerOnValue : 0;
  return values;
}

// Setting positions from the program is no user's move.
void CConverterDlg::SetSliderValues(const EqualizerValues& values) {
  for (int i = 0; i < kEqualizerSliderCount; ++i) {
    const QSignalBlocker quiet(m_sldEqualizer[i]);
    m_sldEqualizer[i]->setValue(i == 0 ? values.preamp : values.band[kEntryBandOrder[i - 1]]);
  }
}

// A batch converts with the settings it started with: moves made meanwhile
// reach the engine with the next job of the dialog.
void CConverterDlg::PushEqualizerSettings() {
  if (m_batch.IsRunning()) return;
  StoreEqualizerValues(EqualizerState(), State().equalizer);
  State().curveDirty = true;
  m_jobs.EqualizerChanged();
}

void CConverterDlg::RefreshEqualizer() {
  for (QSlider* slider : m_sldEqualizer) slider->setEnabled(EqualizerOn());
  PushEqualizerSettings();
}

void CConverterDlg::OnHScroll() { RefreshEqualizer(); }

// The box has just changed its state. Turned on for another option, it
// selects "Resample for CD" while no job runs, and is refused while one does.
void CConverterDlg::OnEqualizerCheck() {
  if (EqualizerOn() && m_cboOptions->currentIndex() != m_nResampleIndex) {
    if (State().busy) {
      m_chkEqualizer->setChecked(false);
      RefreshEqualizer();
      Tell(QStringLiteral("Equalizer is for 'Resample for CD' only."), QMessageBox::NoIcon, QMessageBox::Ok,
           QStringLiteral("TONVERT"));
      return;
    }
    m_cboOptions->setCurrentIndex(m_nResampleIndex);
  }
  RefreshEqualizer();
}

void CConverterDlg::OnEqualizerReset() {
  SetSliderValues(EqualizerValues{});
  RefreshEqualizer();
}

void CConverterDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

// The commands that run jobs: Convert, Play/Stop, the start routine they
// share, the end of a job, and closing while a job runs.

void CConverterDlg::OnConvert() { StartFromDialog(OutputSink::FileWithNotice); }

void CConverterDlg::OnPlayStop() {
  if (m_batch.IsRunning()) {
    m_batch.Stop();  // and no further file starts
    m_btnPlayStop->setIcon(m_hPlayIcon);
  } else if (m_jobs.IsRunning()) {
    m_jobs.RequestStop();
    m_btnPlayStop->setIcon(m_hPlayIcon);
  } else {
    StartFromDialog(OutputSink::Playback);
  }
}

void CConverterDlg::RefuseEqualizerForOtherModes() {
  if (!EqualizerOn() || m_cboOptions->currentIndex() == m_nResampleIndex) return;
  m_chkEqualizer->setChecked(false);
  RefreshEqualizer();
  Tell(QStringLiteral("Equalizer is for 'Resample for CD' only.\n Equalizer disabled."), QMessageBox::NoIcon,
       QMessageBox::Ok, QStringLiteral("TONVERT"));
}

OutputMode CConverterDlg::SelectedMode() const {
  const int selected = m_cboOptions->currentIndex();
  if (selected == m_nMakeStereoIndex) return OutputMode::MakeStereo;
  if (selected == m_nResampleIndex) return OutputMode::ResampleForCD;
  return OutputMode::UseOriginal;
}

bool CConverterDlg::StartFromDialog(OutputSink sink) {
  RefuseEqualizerForOtherModes();
  const OutputMode mode = SelectedMode();
  const QString output = FromFileSystem(BuildOutputPath(ToFileSystem(m_strLoadedFile), ToFileSystem(m_strDestination)));
  ShowRunningLook();
  PushEqualizerSettings();
  if (sink == OutputSink::FileWithNotice && QFileInfo::exists(output) && !ConfirmReplace({output})) {
    ShowIdleLook();
    return false;
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool started = m_jobs.Start(m_strLoadedFile, output, sink, mode);
  m_prgFile->setValue(0);
  // Before any box: the wait cursor covers the start only.
  QApplication::restoreOverrideCursor();
  if (!started) {
    // Idle first: the error box has no owner, so the dialog stays usable.
    ShowIdleLook();
    ShowJobErrorBox(State().jobResult);
    return false;
  }
  m_strJobOutput = output;
  return true;
}

bool CConverterDlg::ConfirmReplace(const QStringList& existing) {
  const QString text =
      existing.join(QLatin1Char('\n')) + QStringLiteral(" already exists.\nDo you want to replace it?");
  return Tell(text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CConverterDlg::OnJobEnded(const JobResult& result) {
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
    ShowJobErrorBox(result);
    return;
  }
  if (result.outcome == JobOutcome::Stopped) {
    if (WritesFile(State().outputSink)) Tell(FromFileSystem(StoppedFileText(ToFileSystem(output), result)));
    return;
  }
  const QString damage =
      FromFileSystem(DamageWarning(ToFileSystem(QFileInfo(m_strLoadedFile).fileName()), result.damage));
  if (!damage.isEmpty()) Tell(damage, QMessageBox::Warning);
}

void CConverterDlg::ShowCompletion(const QString& text) {
  if (m_bClosing) return;  // the user is leaving: nothing to confirm
  Tell(text);
}

void CConverterDlg::ShowRunningLook() {
  for (QWidget* control :
       std::initializer_list<QWidget*>{m_btnConvert, m_btnLoad, m_cboOptions, m_btnBatchConvert, m_btnDestination}) {
    control->setEnabled(false);
  }
  m_btnPlayStop->setEnabled(true);
  m_btnPlayStop->setIcon(m_hStopIcon);
}

void CConverterDlg::ShowIdleLook() {
  for (QWidget* control :
       std::initializer_list<QWidget*>{m_btnLoad, m_cboOptions, m_btnBatchConvert, m_btnDestination}) {
    control->setEnabled(true);
  }
  // Convert and Play need a loaded file, also after a batch started without one.
  const bool loaded = !m_strLoadedFile.isEmpty();
  m_btnConvert->setEnabled(loaded);
  m_btnPlayStop->setEnabled(loaded);
  m_btnPlayStop->setIcon(m_hPlayIcon);
  m_prgFile->setValue(0);
}

bool CConverterDlg::IsIdle() const { return !m_jobs.IsRunning() && !m_batch.IsRunning(); }

// Closing while a job or a batch runs asks it to stop and closes once it
// has ended. The close does not wait inside this call: it may come from
// within a handler of the job's news.
void CConverterDlg::done(int result) {
  if (m_bClosing) return;  // already closing: the first close finishes
  m_bClosing = true;
  m_nCloseResult = result;
  if (m_batch.IsRunning()) {
    m_batch.Stop();
  } else if (m_jobs.IsRunning()) {
    m_jobs.RequestStop();
  } else {
    FinishClosing(result);
  }
}

// The settings entry is written at every close, whether or not anything
// changed.
void CConverterDlg::FinishClosing(int result) {
  WriteSettingsEntry();
  QDialog::done(result);
  m_bClosing = false;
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

// Everything is asked before the batch starts: which folder, whether to go
// on, whether to replace existing WAV files, and the equalizer refusal.
void CConverterDlg::OnBatchConvert() {
  if (!IsIdle()) return;
  const QString folder = Prompts().ChooseFolder(this, QStringLiteral("Choose source files directory"));
  if (folder.isEmpty()) return;
  const int count = m_batch.Plan(folder, m_strDestination);
  if (count == 0) {
    Tell(QStringLiteral("No RealAudio files (*.ra;*.rm) found in directory:\n %1").arg(folder), QMessageBox::Critical);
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
  RefuseEqualizerForOtherModes();
  ShowRunningLook();
  m_batch.Start(SelectedMode(), EqualizerState());
}

// The fields show the file being converted; the loaded file stays the one
// Convert and Play take.
void CConverterDlg::OnBatchFileStarting(const BatchFile& file) {
  StreamInfo info{};
  if (IdentifySourceFile(QFile::encodeName(file.source).constData(), info)) {
    ShowFileInfo(file.source, info);
  } else {
    ShowNoFileInfo(file.source);  // its job says why; until then the fields name no other file's format
  }
  m_prgFile->setValue(0);
}

// Both bars at rest, the loaded file's fields back; then "Conversion
// completed" (or why nothing was converted) unless the user stopped the
// batch, and one box with the files that failed, those read with damage,
// those without audio and those written under another name.
void CConverterDlg::OnBatchFinished(const BatchSummary& summary) {
  if (m_bClosing) {
    FinishClosing(m_nCloseResult);
    return;
  }
  m_prgFile->setValue(0);
  m_prgBatch->setValue(0);
  ShowLoadedFile();
  ShowIdleLook();
  PushEqualizerSettings();  // what the sliders were moved to meanwhile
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
