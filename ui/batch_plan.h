#pragma once
// What a batch converts: the RealAudio files of one folder, in order, each
// with the WAV file it is written to.

#include <QString>
#include <QStringList>
#include <vector>

// The WAV path of `source` as Convert builds it: the file name loses
// everything from its first dot on and gains ".wav"; it goes into
// `destination`, or beside its source when that is empty.
QString OutputPathFor(const QString& source, const QString& destination);

// The files of `folder` named *.ra, then those named *.rm, whatever the case
// of the extension, each group in name order. Hidden files count; folders
// do not. Full paths.
QStringList FindRealAudioFiles(const QString& folder);

struct BatchFile {
  QString source;
  QString output;        // the WAV path: as Convert builds it, or the first free "NAME (n).wav"
  bool renamed = false;  // the usual name was taken by an earlier file of the batch
  bool skip = false;     // its WAV file exists and the user chose not to replace it
};

// The WAV path of each source, beside it or in `destination` (empty: beside).
// Two sources that map to one name do not share it: the later one gets
// "NAME (2).wav", or the next number that no earlier file of the batch uses.
std::vector<BatchFile> PlanBatch(const QStringList& sources, const QString& destination);
