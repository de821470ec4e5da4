/*
 * Converts a planned list of files one job at a time. Plan fills the list, KeepExistingOutputs may
 * then mark entries, and Start resets the counters and launches the first job. From there each
 * job's end drives the next step: OnJobEnded records the result and calls StartNextFile, until no
 * file is left or a stop is noted and Finish hands out the summary.
 */
#include "ui/batch_runner.h"

#include <QFile>
#include <QFileInfo>

#include "engine/batch_plan.h"
#include "engine/damage_text.h"
#include "engine/error_text.h"
#include "engine/stop_text.h"

using namespace tonvert;

namespace {

QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }
QString FromFileSystem(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }
std::string ToFileSystem(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

CBatchRunner::CBatchRunner(QObject* parent) : QObject(parent) {
  qRegisterMetaType<BatchFile>("BatchFile");
  qRegisterMetaType<BatchSummary>("BatchSummary");
  connect(&m_jobs, &CJobRunner::ended, this, &CBatchRunner::OnJobEnded);
  connect(&m_jobs, &CJobRunner::positionChanged, this, &CBatchRunner::filePositionChanged);
}

// Not to be called during a batch: OnJobEnded looks up the running file in this list by index.
int CBatchRunner::Plan(const QString& folder, const QString& destination) {
  m_files.clear();
  m_request.destination = destination;
  const BatchPlan plan =
      PlanBatch({ToFileSystem(folder)}, ToFileSystem(destination), BatchNaming::CutAtFirstDot, BatchOrder::RaThenRm);
  for (const BatchItem& item : plan.items) {
    m_files.push_back({FromFileSystem(item.source), FromFileSystem(item.output), item.renamed, false});
  }
  return static_cast<int>(m_files.size());
}

QStringList CBatchRunner::ExistingOutputs() const {
  QStringList existing;
  for (const BatchFile& file : m_files) {
    if (QFileInfo::exists(file.output)) existing << file.output;
  }
  return existing;
}

void CBatchRunner::KeepExistingOutputs() {
  // Looks at the disk again, so a WAV file that has appeared since ExistingOutputs is kept too.
  for (BatchFile& file : m_files) file.keep = QFileInfo::exists(file.output);
}

void CBatchRunner::Start(OutputMode mode, const EqualizerValues& equalizer) {
  m_request.mode = mode;
  m_request.equalizer = equalizer;
  m_next = 0;
  m_done = 0;
  m_summary = BatchSummary{};
  // Set before the first file: with an empty plan, or when no job starts, Finish runs and emits
  // finished before Start returns.
  m_running = true;
  emit progressChanged(0);
  StartNextFile();
}

void CBatchRunner::Stop() {
  if (!m_running) return;
  // Noted before the request, so that StartNextFile finds it when the job ends and goes to Finish.
  m_summary.stopped = true;
  m_jobs.RequestStop();
}

// Starts the next file that is to be converted, or ends the batch. A file
// whose job cannot start is noted and the batch goes on with the next.
void CBatchRunner::StartNextFile() {
  while (!m_summary.stopped && m_next < m_files.size()) {
    // m_next moves on before the job starts, so the running file is m_next - 1.
    const BatchFile file = m_files[m_next++];
    if (!file.keep) {
      emit fileStarting(file);
      if (StartFile(file)) return;  // its end comes from the job runner
    }
    // For a kept file the result passed here is ignored, since NoteResult tests keep first.
    NoteResult(file, State().jobResult);
  }
  Finish();
}

// The job runner gives the job the equalizer of the dialog's view of its
// job: each file gets the batch's own, whatever the sliders show meanwhile.
bool CBatchRunner::StartFile(const BatchFile& file) {
  StoreEqualizerValues(m_request.equalizer, State().equalizer);
  return m_jobs.Start(file.source, file.output, m_request.sink, m_request.mode, m_request.stopped);
}

void CBatchRunner::OnJobEnded(const JobResult& result) {
  if (!m_running) return;
  NoteResult(m_files[m_next - 1], result);
  StartNextFile();
}

void CBatchRunner::NoteResult(const BatchFile& file, const JobResult& result) {
  if (file.keep) {
    ++m_summary.kept;
  } else if (result.outcome == JobOutcome::Failed) {
    m_summary.failed << NameOf(file.source) + QStringLiteral(": ") + QString::fromStdString(ErrorText(result.code));
  } else if (result.outcome == JobOutcome::Stopped) {
    // Also ends the batch when the job stopped without a call of Stop.
    m_summary.stopped = true;
    m_summary.stoppedText = FromFileSystem(StoppedFileText(ToFileSystem(NameOf(file.output)), result));
  } else {
    // A damaged or silent file still counts as converted; its warning is listed in addition.
    ++m_summary.converted;
    const std::string warning = DamageWarning(ToFileSystem(NameOf(file.source)), result.damage);
    if (!warning.empty()) {
      (GradeOf(result.damage) == SourceGrade::NoAudio ? m_summary.empty : m_summary.damaged) << FromFileSystem(warning);
    }
    if (file.renamed) m_summary.renamed << NameOf(file.source) + QStringLiteral(": written as ") + NameOf(file.output);
  }
  ++m_done;
  // Whole-number division: three files give 33, 66 and 100. The list can't be empty here, as
  // Finish clears it only after the last result.
  emit progressChanged(100 * m_done / static_cast<int>(m_files.size()));
}

// Empties the plan, so another batch needs a new Plan before Start.
void CBatchRunner::Finish() {
  m_running = false;
  m_files.clear();
  emit finished(m_summary);
}
