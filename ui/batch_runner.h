#pragma once
// CBatchRunner: one batch of the dialog, from its plan to its final list.
// It owns the plan (the .ra files of a folder, then its .rm files, each
// with its WAV path) and a job runner of its own, of which it is the only
// listener. The job request is fixed when the batch starts: the dialog's
// controls are not read again until the batch has ended, and nothing asks
// the user anything meanwhile. The dialog hears of the batch through the
// signals below.

#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "audio/equalizer_entry.h"
#include "core/conversion_state.h"
#include "core/output_types.h"
#include "ui/job_runner.h"

struct BatchFile {
  QString source;
  QString output;        // the WAV path: as Convert builds it, or the first free "NAME (n).wav"
  bool renamed = false;  // the usual name was taken by an earlier file of the batch
  bool keep = false;     // its WAV file exists and the user chose to keep it
};

// What every file of a batch is converted with.
struct BatchRequest {
  QString destination;  // the folder of the WAV files; empty: beside each source
  tonvert::OutputMode mode = tonvert::OutputMode::UseOriginal;
  tonvert::EqualizerValues equalizer;
  // A batch's own: it confirms nothing per file, and a stopped file leaves no
  // part under its name (a rerun that keeps existing files would take it for
  // the whole).
  tonvert::OutputSink sink = tonvert::OutputSink::FileQuiet;
  tonvert::StoppedOutput stopped = tonvert::StoppedOutput::Discard;
};

// What became of a batch, for its final messages.
struct BatchSummary {
  int converted = 0;  // files whose job succeeded
  int kept = 0;       // files not converted since their WAV file was kept
  bool stopped = false;
  QStringList failed;   // "name: reason"
  QStringList damaged;  // "name: damaged: ..."
  QStringList empty;    // "name: no audio: ...": converted, but nothing to hear
  QStringList renamed;  // "name: written as NEW.wav"
  QString stoppedText;  // what the stopped file's WAV file holds
};

class CBatchRunner : public QObject {
  Q_OBJECT

 public:
  explicit CBatchRunner(QObject* parent = nullptr);

  // Plans the batch of `folder`'s RealAudio files, their WAV files in
  // `destination` or beside them (empty). Returns the number of files.
  int Plan(const QString& folder, const QString& destination);
  // The WAV paths of the plan that exist already.
  QStringList ExistingOutputs() const;
  // Those files are not converted: their WAV files stay as they are.
  void KeepExistingOutputs();

  // Converts the planned files one after the other with `mode` and
  // `equalizer`, into the planned destination.
  void Start(tonvert::OutputMode mode, const tonvert::EqualizerValues& equalizer);
  // No further file starts; the running one is asked to stop. The batch
  // ends (finished) once that file's job has ended.
  void Stop();
  bool IsRunning() const { return m_running; }

 signals:
  void fileStarting(const BatchFile& file);  // before its job starts
  void filePositionChanged(int position);    // the running file's progress, 0..100
  void progressChanged(int percent);         // the batch's progress
  void finished(const BatchSummary& summary);

 private:
  void StartNextFile();
  bool StartFile(const BatchFile& file);
  void OnJobEnded(const tonvert::JobResult& result);
  void NoteResult(const BatchFile& file, const tonvert::JobResult& result);
  void Finish();

  BatchRequest m_request;
  std::vector<BatchFile> m_files;
  size_t m_next = 0;  // the file to start next
  int m_done = 0;     // files finished, failed or kept
  bool m_running = false;
  BatchSummary m_summary;
  // Declared last: destroyed first, so that a running job has ended before
  // the rest of the batch goes away.
  CJobRunner m_jobs;
};
