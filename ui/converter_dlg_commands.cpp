// The commands that run jobs: Convert, Play/Stop, the start routine they
// share, the run watcher that sees a job end, and closing while one runs.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "core/conversion_state.h"
#include "engine/conversion_job.h"
#include "engine/damage_text.h"
#include "engine/stop_text.h"
#include "ui/batch_plan.h"
#include "ui/converter_dlg.h"
#include "ui/error_box.h"
#include "ui/prompts.h"

using namespace tonvert;

namespace {

constexpr int kJobEndPollMs = 10;

// Runs the event loop until `ended` holds: the worker's calls into this
// thread are served meanwhile.
template <typename Predicate>
void WaitWithEventLoop(Predicate ended) {
  if (ended()) return;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (ended()) loop.quit();
  });
  poll.start(kJobEndPollMs);
  loop.exec();
}

bool JobBusy() { return State().busy.load(std::memory_order_acquire); }

// Runs `call` on the thread of `target` and returns once it has run there.
template <typename Call>
void CallOnThreadOf(QObject* target, Call call) {
  if (QThread::currentThread() == target->thread()) {
    call();
  } else {
    QMetaObject::invokeMethod(target, call, Qt::BlockingQueuedConnection);
  }
}

}  // namespace

void CConverterDlg::ConnectWorker() {
  m_progress = {m_prgFile, [](void* context, int position) {
                  auto* bar = static_cast<QProgressBar*>(context);
                  CallOnThreadOf(bar, [bar, position] { bar->setValue(position); });
                }};
  m_owner = {this, [](void* context, const char* text) {
               auto* dialog = static_cast<CConverterDlg*>(context);
               const QString message = QString::fromUtf8(text);
               CallOnThreadOf(dialog, [dialog, message] { dialog->ShowCompletion(message); });
             }};
}

void CConverterDlg::OnConvert() { StartFromDialog(OutputSink::FileWithNotice); }

void CConverterDlg::OnPlayStop() {
  if (JobBusy() || m_batch) {
    State().stopRequested = true;
    if (m_batch) m_batch->stopped = true;  // and no further file starts
    m_btnPlayStop->setIcon(m_hPlayIcon);
  } else {
    StartFromDialog(OutputSink::Playback);
  }
  UpdateData(false);
}

bool CConverterDlg::StartFromDialog(OutputSink sink) { return StartFromDialog(sink, nullptr); }

bool CConverterDlg::StartFromDialog(OutputSink sink, const QString* plannedOutput) {
  const int selected = m_cboOptions->currentIndex();
  if (m_bEqualizer != 0 && selected != m_nResampleIndex) {
    m_bEqualizer = 0;
    Tell(QStringLiteral("Equalizer is for 'Resample for CD' only.\n Equalizer disabled."), QMessageBox::NoIcon,
         QMessageBox::Ok, QStringLiteral("TONVERT"));
    RefreshEqualizer();
  }
  ShowRunningLook();
  PushEqualizerSettings();
  State().ownerWindow = &m_owner;

  OutputMode mode = OutputMode::UseOriginal;
  if (selected == m_nMakeStereoIndex) {
    mode = OutputMode::MakeStereo;
  } else if (selected == m_nResampleIndex) {
    mode = OutputMode::ResampleForCD;
  }
  SetOutputMode(mode);

  const QString outputPath = plannedOutput != nullptr ? *plannedOutput : OutputPathFor(m_strName, m_strDestination);
  // A batch has asked about its existing files before it started.
  if (sink == OutputSink::FileWithNotice && QFileInfo::exists(outputPath) && !ConfirmReplace({outputPath})) {
    if (!m_batch) ShowIdleLook();
    return false;
  }

  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool started = StartConversion(QFile::encodeName(m_strName).constData(),
                                       QFile::encodeName(outputPath).constData(), &m_progress, sink);
  m_prgFile->setValue(0);
  // Before any box: the wait cursor covers the start only.
  QApplication::restoreOverrideCursor();
  if (started) {
    m_bJobPending = true;
  } else if (!m_batch) {  // a batch lists its failures at its end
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

// The run watcher. It looks for the end of the job the dialog started, not
// for a fall of busy between two ticks, so that a job that ends between
// ticks is seen too.
void CConverterDlg::OnTimer() {
  if (m_bJobPending && !JobBusy()) OnJobEnded();
}

void CConverterDlg::OnJobEnded() {
  m_bJobPending = false;
  if (m_bClosing) return;
  if (m_batch) {
    NoteBatchResult(m_batch->files[m_batch->next - 1]);
    StartNextBatchFile();
    return;
  }
  ShowIdleLook();
  ShowJobOutcome();
}

// What the user learns of a job once it has ended. A stop says what the
// destination holds; a
// success with the notice sink has shown "Conversion completed" already.
void CConverterDlg::ShowJobOutcome() {
  const JobResult result = State().jobResult;
  if (result.outcome == JobOutcome::Failed) {
    State().lastError = result.code;
    ShowErrorBox();
    return;
  }
  if (result.outcome == JobOutcome::Stopped && WritesFile(State().outputSink)) {
    const QString output = QFileInfo(OutputPathFor(m_strName, m_strDestination)).fileName();
    Tell(QString::fromStdString(StopText(result, QFile::encodeName(output).toStdString())));
    return;
  }
  const QString damage = DamageText(m_strName, result);
  if (!damage.isEmpty()) Tell(damage, QMessageBox::Warning);
}

QString CConverterDlg::DamageText(const QString& source, const JobResult& result) {
  if (result.outcome != JobOutcome::Succeeded) return QString();
  const std::string name = QFile::encodeName(QFileInfo(source).fileName()).toStdString();
  return QString::fromStdString(DamageWarning(name, result.damage));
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

bool CConverterDlg::IsIdle() const { return !m_bJobPending && !m_batch && !JobBusy(); }

// Closing while a job runs asks it to stop and closes once it has ended. The
// close does not wait inside this call: it may come from within one of the
// worker's calls into this thread, which would then never return.
void CConverterDlg::done(int result) {
  if (m_bClosing) return;  // already closing: the first close finishes
  m_bClosing = true;
  if (!JobBusy()) {
    FinishClosing(result);
    return;
  }
  State().stopRequested = true;
  CloseCompletionBox();
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this, poll, result] {
    if (JobBusy()) return;
    poll->deleteLater();
    FinishClosing(result);
  });
  poll->start(kJobEndPollMs);
}

void CConverterDlg::FinishClosing(int result) {
  m_bJobPending = false;
  m_batch.reset();
  m_batchTimer.stop();
  CDialog::done(result);
  m_bClosing = false;
}

// A completion box of the job holds the worker until it is closed.
void CConverterDlg::CloseCompletionBox() {
  for (QMessageBox* box : findChildren<QMessageBox*>()) {
    if (box->isVisible()) box->reject();
  }
}

void CConverterDlg::StopAndWaitForJob() {
  m_bClosing = true;
  if (JobBusy()) {
    State().stopRequested = true;
    CloseCompletionBox();
    WaitWithEventLoop([] { return !JobBusy(); });
  }
  m_bJobPending = false;
}

QMessageBox::StandardButton CConverterDlg::Tell(const QString& text, QMessageBox::Icon icon,
                                                QMessageBox::StandardButtons buttons, const QString& title) {
  return Prompts().MessageBox(this, text, title, icon, buttons);
}
