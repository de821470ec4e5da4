#pragma once
// CJobRunner: runs the dialog's one conversion job at a time and tells, by
// its signals, how far the job is, when it asks for its completion box, and
// when it has ended and how. The job's news reaches the dialog's thread as
// queued calls: the job never waits for that thread.

#include <memory>

#include <QObject>
#include <QString>

#include "core/conversion_state.h"
#include "core/output_types.h"
#include "engine/conversion_job.h"

class CJobRunner : public QObject {
  Q_OBJECT

 public:
  explicit CJobRunner(QObject* parent = nullptr);
  // Stops a running job and waits for its end.
  ~CJobRunner() override;

  // Starts the job: `mode`, the equalizer settings and the playback device
  // of the dialog's state apply; `stopped` says what a stop does with a new
  // file. Sets busy. False when nothing started: lastError and jobResult say why.
  bool Start(const QString& source, const QString& destination, tonvert::OutputSink sink, tonvert::OutputMode mode,
             tonvert::StoppedOutput stopped = tonvert::StoppedOutput::Keep);
  // Asks the running job to stop at its next boundary.
  void RequestStop();
  // From a start that succeeded until ended has been emitted.
  bool IsRunning() const { return m_running; }
  // Passes the dialog's equalizer settings on to the running job.
  void EqualizerChanged();

 signals:
  // The job moved the bar.
  void positionChanged(int position);
  // The job's "Conversion completed", at the end of a FileWithNotice job that succeeded.
  void completionRequested(const QString& text);
  // The job has ended; `result` is its own, and the dialog's state holds it.
  void ended(const tonvert::JobResult& result);

 private:
  void OnJobEnded();

  std::unique_ptr<tonvert::ConversionJob> m_job;
  tonvert::OutputSink m_sink = tonvert::OutputSink::FileWithNotice;
  bool m_running = false;
};
