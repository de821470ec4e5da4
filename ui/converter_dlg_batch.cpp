// Destination directory and Batch convert. The batch is driven by the event
// loop: each file's job is started here and the next one when the run
// watcher has seen the previous one end, so the dialog stays responsive and
// the play/stop button can stop the batch.
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

#include "core/conversion_state.h"
#include "engine/error_text.h"
#include "engine/stop_text.h"
#include "ui/converter_dlg.h"
#include "ui/prompts.h"

using namespace tonvert;

namespace {

constexpr int kBatchWatchPeriodMs = 20;

QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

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
  const QStringList sources = FindRealAudioFiles(folder);
  if (sources.isEmpty()) {
    Tell(QStringLiteral("No RealAudio files (*.ra;*.rm) found in directory:\n %1").arg(folder),
         QMessageBox::Critical);
    return;
  }
  const QString question =
      QStringLiteral("%1 RealAudio file(s) (*.ra;*.rm) found in directory: \n%2Proceed batch conversion?")
          .arg(sources.size())
          .arg(folder);
  if (Tell(question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) return;

  BatchRun batch;
  batch.files = PlanBatch(sources, m_strDestination);
  batch.loadedName = m_strName;
  QStringList existing;
  for (const BatchFile& file : batch.files) {
    if (QFileInfo::exists(file.output)) existing << file.output;
  }
  // One question for all of them; No keeps every existing WAV file.
  if (!existing.isEmpty() && !ConfirmReplace(existing)) {
    for (BatchFile& file : batch.files) file.skip = QFileInfo::exists(file.output);
  }
  m_batch = std::move(batch);
  m_prgBatch->setValue(0);
  m_batchTimer.start(kBatchWatchPeriodMs);
  StartNextBatchFile();
}

// Starts the next file that is to be converted, or ends the batch. A file
// whose job cannot start is noted and the batch goes on with the next.
void CConverterDlg::StartNextBatchFile() {
  while (!m_batch->stopped && m_batch->next < m_batch->files.size()) {
    const BatchFile file = m_batch->files[m_batch->next++];
    if (file.skip) {
      NoteBatchResult(file);
      continue;
    }
    m_strName = file.source;
    UpdateData(false);
    if (StartFromDialog(OutputSink::FileQuiet, &file.output)) return;  // the watcher sees its end
    if (!m_batch) return;  // the dialog was closed while the start asked something
    NoteBatchResult(file);
  }
  FinishBatch();
}

void CConverterDlg::NoteBatchResult(const BatchFile& file) {
  BatchRun& batch = *m_batch;
  const JobResult result = State().jobResult;
  if (!file.skip) {
    if (result.outcome == JobOutcome::Failed) {
      batch.failed << NameOf(file.source) + QStringLiteral(": ") + QString::fromStdString(ErrorText(result.code));
    } else if (result.outcome == JobOutcome::Stopped) {
      batch.stopped = true;
      batch.stoppedText = QString::fromStdString(StopText(result, QFile::encodeName(NameOf(file.output)).toStdString()));
    } else {
      const QString damage = DamageText(file.source, result);
      if (!damage.isEmpty()) batch.damaged << damage;
      if (file.renamed) batch.renamed << NameOf(file.source) + QStringLiteral(": written as ") + NameOf(file.output);
    }
  }
  ++batch.done;
  m_prgBatch->setValue(100 * batch.done / static_cast<int>(batch.files.size()));
}

// "Conversion completed" unless the user stopped the batch, then one box with
// the files that failed, those read with damage and those written under
// another name.
void CConverterDlg::FinishBatch() {
  const BatchRun batch = std::move(*m_batch);
  m_batch.reset();
  m_batchTimer.stop();
  m_strName = batch.loadedName;
  UpdateData(false);
  ShowIdleLook();
  if (!batch.stopped) Tell(QStringLiteral("Conversion completed"));
  QStringList report;
  const auto addSection = [&report](const QString& heading, const QStringList& lines) {
    if (lines.isEmpty()) return;
    if (!report.isEmpty()) report << QString();
    report << heading << lines;
  };
  if (!batch.stoppedText.isEmpty()) addSection(QStringLiteral("Stopped:"), {batch.stoppedText});
  addSection(QStringLiteral("Not converted:"), batch.failed);
  addSection(QStringLiteral("Converted, but the source is damaged:"), batch.damaged);
  addSection(QStringLiteral("Another file of the batch had the same name:"), batch.renamed);
  if (!report.isEmpty()) Tell(report.join(QLatin1Char('\n')), QMessageBox::Warning);
  m_prgFile->setValue(0);
  m_prgBatch->setValue(0);
}
