/*
 * Words what a stopped job left at its destination: a discarded part, an untouched file, or the
 * seconds kept so far.
 */
#include "engine/stop_text.h"

#include <cstdio>

namespace tonvert {

std::string StoppedFileText(const std::string& destination, const JobResult& result) {
  if (result.outputDiscarded) return "stopped; " + destination + " not written (the part converted was discarded)";
  if (!result.outputKept) return "stopped; " + destination + " left as it was";
  // A byte rate of zero gives 0.0 instead of a division by zero; 1764000 bytes at 176400 per
  // second give 10.0.
  const double seconds = result.bytesPerSecond == 0 ? 0.0 : double(result.dataBytes) / result.bytesPerSecond;
  char kept[64];
  std::snprintf(kept, sizeof kept, " keeps the %.1f s converted so far", seconds);
  return "stopped; " + destination + kept;
}

}  // namespace tonvert
