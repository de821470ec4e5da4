#include "ui/job_runner.h"

#include <QFile>
#include <QMetaObject>

#include "engine/conversion_job.h"

using namespace tonvert;

CJobRunner::CJobRunner(QObject* parent) : QObject(parent) {
  qRegisterMetaType<JobResult>("tonvert::JobResult");
  m_progress = {this, [](void* context, int position) {
                  auto* runner = static_cast<CJobRunner*>(context);
                  // The readers report every packet; the bar moves 100 times at most.
                  if (position == runner->m_lastPosition) return;
                  runner->m_lastPosition = position;
                  runner->CallAndWait([runner, position] { emit runner->positionChanged(position); });
                }};
  m_owner = {this, [](void* context, const char* text) {
               auto* runner = static_cast<CJobRunner*>(context);
               const QString message = QString::fromUtf8(text);
               runner->CallAndWait([runner, message] { emit runner->completionRequested(message); });
             }};
}

CJobRunner::~CJobRunner() { Shutdown(); }

bool CJobRunner::Start(const QString& source, const QString& destination, OutputSink sink, OutputMode mode,
                       StoppedOutput stopped) {
  if (m_running) return false;
  if (m_endWaiter.joinable()) m_endWaiter.join();  // the previous job's, ended already
  State().ownerWindow = &m_owner;
  SetOutputMode(mode);
  m_lastPosition = -1;
  if (!StartConversion(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData(), &m_progress,
                       sink, ExistingOutput::Replace, nullptr, stopped)) {
    return false;
  }
  m_running = true;
  m_endWaiter = std::thread([this] {
    State().busy.wait(true, std::memory_order_acquire);
    QMetaObject::invokeMethod(this, &CJobRunner::OnWorkerEnded, Qt::QueuedConnection);
  });
  return true;
}

void CJobRunner::RequestStop() {
  if (m_running) State().stopRequested = true;
}

void CJobRunner::OnWorkerEnded() {
  if (!m_running) return;
  m_running = false;
  m_endWaiter.join();
  emit ended(State().jobResult);
}

template <typename Call>
void CJobRunner::CallAndWait(Call call) {
  std::unique_lock<std::mutex> hold(m_lock);
  if (m_shuttingDown) return;
  const unsigned ticket = m_callsDone + 1;
  QMetaObject::invokeMethod(
      this,
      [this, call] {
        call();
        {
          const std::lock_guard<std::mutex> done(m_lock);
          ++m_callsDone;
        }
        m_changed.notify_all();
      },
      Qt::QueuedConnection);
  m_changed.wait(hold, [&] { return m_shuttingDown || m_callsDone >= ticket; });
}

// The job may be inside one of its calls into this thread: they are let go
// first, then the job is stopped and its end awaited here.
void CJobRunner::Shutdown() {
  {
    const std::lock_guard<std::mutex> hold(m_lock);
    m_shuttingDown = true;
  }
  m_changed.notify_all();
  if (m_running) State().stopRequested = true;
  if (m_endWaiter.joinable()) m_endWaiter.join();
  m_running = false;
}
