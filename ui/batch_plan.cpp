/*
 * Turns a folder or a list of sources into the ordered pairs of source and WAV path that a batch
 * works through. FindRealAudioFiles supplies sorted full paths, which suit PlanBatch as its
 * sources; PlanBatch names each output through OutputPathFor and then settles clashes within the
 * plan.
 */
#include "ui/batch_plan.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

#include "engine/output_path.h"

namespace {

// Name order as a folder listing shows it: letters compare without regard to
// their case, and only names that differ in case alone fall back to it.
bool NameOrder(const QString& a, const QString& b) {
  const int folded = a.compare(b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

QStringList FilesWithSuffix(const QDir& dir, const QString& suffix) {
  QStringList names;
  const QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System;
  for (const QString& name : dir.entryList(filter, QDir::Unsorted)) {
    if (name.endsWith(suffix, Qt::CaseInsensitive)) names << name;
  }
  std::sort(names.begin(), names.end(), NameOrder);
  for (QString& name : names) name = dir.filePath(name);
  return names;
}

}  // namespace

QString OutputPathFor(const QString& source, const QString& destination) {
  return QFile::decodeName(
      tonvert::BuildOutputPath(QFile::encodeName(source).toStdString(), QFile::encodeName(destination).toStdString())
          .c_str());
}

QStringList FindRealAudioFiles(const QString& folder) {
  const QDir dir(folder);
  return FilesWithSuffix(dir, QStringLiteral(".ra")) + FilesWithSuffix(dir, QStringLiteral(".rm"));
}

std::vector<BatchFile> PlanBatch(const QStringList& sources, const QString& destination) {
  std::vector<BatchFile> plan;
  QSet<QString> taken;
  for (const QString& source : sources) {
    BatchFile file{.source = source, .output = OutputPathFor(source, destination)};
    const QString stem = file.output.chopped(4);  // without ".wav"
    // With a.ra and a.rm in one folder, the first keeps "a.wav" and the second becomes "a
    // (2).wav". The stem is taken before the loop, so a third clash gives "a (3).wav" and not "a
    // (2) (3).wav".
    for (int n = 2; taken.contains(file.output); ++n) {
      file.output = QStringLiteral("%1 (%2).wav").arg(stem).arg(n);
      file.renamed = true;
    }
    taken.insert(file.output);
    plan.push_back(file);
  }
  return plan;
}
