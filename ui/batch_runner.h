#pragma once
// CBatchRunner: one batch of the dialog, from its plan to its final list.
// It owns the plan (the .ra files of a folder, then its .rm files, each
// with its WAV path), starts each file through the start routine it is
// given, goes on when the job runner reports the file's end, and at the end
// hands over what failed, what was damaged, what was renamed and what was
// kept.

#include <functional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/conversion_state.h"

class CJobRunner;

struct BatchFile {
  QString source;
  QString output;        // the WAV path: as Convert builds it, or the first free "NAME (n).wav"
  bool renamed = false;  // the usual name was taken by an earlier file of the batch
  bool keep = false;     // its WAV file exists and the user chose to keep it
};

// What became of a batch, for its final messages.
struct BatchSummary {
  int converted = 0;    // files whose job succeeded
  int kept = 0;         // files not converted since their WAV file was kept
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
  // Starts one file's job; false when it did not start (jobResult says why).
  using StartFile = std::function<bool(const BatchFile& file)>;

  CBatchRunner(CJobRunner& jobs, StartFile startFile, QObject* parent = nullptr);

  // Plans the batch of `folder`'s RealAudio files, their WAV files in
  // `destination` or beside them (empty). Returns the number of files.
  int Plan(const QString& folder, const QString& destination);
  // The WAV paths of the plan that exist already.
  QStringList ExistingOutputs() const;
  // Those files are not converted: their WAV files stay as they are.
  void KeepExistingOutputs();

  void Start();
  // No further file starts; the running one is asked to stop.
  void Stop();
  // The dialog goes away: nothing more starts and nothing is reported.
  void Abandon();
  bool IsRunning() const { return m_running; }

 signals:
  void fileStarting(const BatchFile& file);  // before its job starts
  void progressChanged(int percent);         // bar 1013
  void finished(const BatchSummary& summary);

 private:
  void StartNextFile();
  void OnJobEnded(const tonvert::JobResult& result);
  void NoteResult(const BatchFile& file, const tonvert::JobResult& result);
  void Finish();

  CJobRunner& m_jobs;
  StartFile m_startFile;
  std::vector<BatchFile> m_files;
  size_t m_next = 0;  // the file to start next
  int m_done = 0;     // files finished, failed or kept
  bool m_running = false;
  bool m_fileRunning = false;  // the job of m_files[m_next - 1] runs
  BatchSummary m_summary;
};
