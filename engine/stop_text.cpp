#include "engine/stop_text.h"

#include <cstdio>

namespace tonvert {

std::string StopText(const JobResult& result, const std::string& destination) {
  if (!result.outputKept) return "stopped; " + destination + " left as it was";
  const double seconds = result.bytesPerSecond == 0 ? 0.0 : double(result.dataBytes) / result.bytesPerSecond;
  char text[64];
  std::snprintf(text, sizeof text, " keeps the %.1f s converted so far", seconds);
  return "stopped; " + destination + text;
}

}  // namespace tonvert
