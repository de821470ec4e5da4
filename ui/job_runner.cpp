/*
 * Carries one conversion job from request to reported result. Start copies the settings into a
 * request, marks the shared state as running and launches the job; the job's observers post back
 * to this object's thread, where OnJobEnded collects the result, updates the state and then emits
 * the signals.
 */
#include "ui/job_runner.h"

#include <QFile>
#include <QMetaObject>

using namespace tonvert;

namespace {

// What the dialog's state keeps of a job's end.
void StoreResult(const JobResult& result) {
  ConversionState& state = State();
  state.jobResult = result;
  state.lastError = result.code;
  state.missingCodec = result.missingCodec;
}

}  // namespace

CJobRunner::CJobRunner(QObject* parent) : QObject(parent) { qRegisterMetaType<JobResult>("tonvert::JobResult"); }

// The job's queued calls to this object are dropped with it.
CJobRunner::~CJobRunner() { m_job.reset(); }

bool CJobRunner::Start(const QString& source, const QString& destination, OutputSink sink, OutputMode mode,
                       StoppedOutput stopped) {
  // Refused before the shared state is touched, so the running job's entries stay as they are.
  if (m_running) return false;
  ConversionState& state = State();
  JobRequest request;
  request.source = QFile::encodeName(source).toStdString();
  request.destination = QFile::encodeName(destination).toStdString();
  request.sink = sink;
  request.mode = mode;
  request.stopped = stopped;
  request.playbackDevice = state.playbackDevice;
  request.equalizer = LoadEqualizerValues(state.equalizer);
  JobObservers observers;
  observers.progress = [this](int position) {
    QMetaObject::invokeMethod(
        this, [this, position] { emit positionChanged(position); }, Qt::QueuedConnection);
  };
  observers.ended = [this](const JobResult&) {
    QMetaObject::invokeMethod(this, &CJobRunner::OnJobEnded, Qt::QueuedConnection);
  };
  // Replaces the previous job object, which OnJobEnded leaves in place after its end.
  m_job = std::make_unique<ConversionJob>(std::move(request), std::move(observers));
  m_sink = sink;
  state.outputSink = sink;
  state.stopRequested = false;
  state.jobResult = JobResult();
  state.jobResult.outcome = JobOutcome::Running;
  state.lastError = kNoError;
  if (!m_job->Start()) {
    // Wait supplies the reason for the failed start, so it must come before the job is released.
    StoreResult(m_job->Wait());
    m_job.reset();
    return false;
  }
  state.busy = true;
  m_running = true;
  return true;
}

void CJobRunner::RequestStop() {
  if (!m_running) return;
  State().stopRequested = true;
  m_job->RequestStop();
}

void CJobRunner::EqualizerChanged() {
  if (m_running) m_job->SetEqualizer(LoadEqualizerValues(State().equalizer));
}

void CJobRunner::OnJobEnded() {
  // An end notice can still be queued when no job counts as running; it is dropped here, before
  // m_job is used.
  if (!m_running) return;
  const JobResult result = m_job->Wait();  // the job's thread is at its end
  m_running = false;
  StoreResult(result);
  State().busy = false;
  // Both busy flags are already down here, so slots find the runner idle. The result is a local
  // copy, which a slot that starts another job cannot change.
  if (AsksForCompletionNotice(m_sink, result)) emit completionRequested(QString::fromUtf8(kCompletionText));
  emit ended(result);
}
