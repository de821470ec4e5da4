#pragma once
// CJobRunner: starts one conversion job at a time and tells, by its signals,
// how far the job is, when it asks for its completion box, and when it has
// ended and how. It waits for the end on a thread of its own, so nothing has
// to look at busy; and the job's calls into the dialog's thread never wait
// for that thread once the runner shuts down, so that the runner can wait for
// its job there.

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QObject>
#include <QString>

#include "core/conversion_state.h"
#include "core/front_end.h"
#include "core/output_types.h"

class CJobRunner : public QObject {
  Q_OBJECT

 public:
  explicit CJobRunner(QObject* parent = nullptr);
  // Stops a running job and waits for its end.
  ~CJobRunner() override;

  // Starts the job: `mode` and the equalizer settings of the engine apply;
  // `stopped` says what a stop does with a new file.
  // False when nothing started: lastError and jobResult say why.
  bool Start(const QString& source, const QString& destination, tonvert::OutputSink sink, tonvert::OutputMode mode,
             tonvert::StoppedOutput stopped = tonvert::StoppedOutput::Keep);
  // Asks the running job to stop at its next boundary.
  void RequestStop();
  // From a start that succeeded until ended has been emitted.
  bool IsRunning() const { return m_running; }

 signals:
  // The job moved bar 1010; the job waits until this has been handled.
  void positionChanged(int position);
  // The job's "Conversion completed": the job waits until this returns.
  void completionRequested(const QString& text);
  // The job has ended; `result` is its own.
  void ended(const tonvert::JobResult& result);

 private:
  // Runs `call` on the runner's thread and waits until it has run there, or
  // until the runner shuts down. From the job's thread.
  template <typename Call>
  void CallAndWait(Call call);
  void OnWorkerEnded();
  void Shutdown();

  tonvert::ProgressControl m_progress{};
  tonvert::OwnerWindow m_owner{};
  int m_lastPosition = -1;  // the job's thread's own: only a change is passed on
  bool m_running = false;
  std::thread m_endWaiter;
  std::mutex m_lock;
  std::condition_variable m_changed;
  unsigned m_callsDone = 0;  // under m_lock
  bool m_shuttingDown = false;  // under m_lock
};
