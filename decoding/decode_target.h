#pragma once
// Where a block reader delivers: the first sink of the job's chain, the bar
// it moves and the flag that asks it to stop.

#include <atomic>

#include "core/front_end.h"
#include "core/pcm_sink.h"

namespace tonvert {

struct DecodeTarget {
  PcmSink& sink;
  ProgressControl* progress = nullptr;
  const std::atomic<bool>* stopRequested = nullptr;  // none: the reader runs to the end
};

}  // namespace tonvert
