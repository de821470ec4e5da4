#pragma once
// PcmFormat: the PCM that leaves the audio processing, laid out like the
// platform's WAVEFORMATEX without its trailing extra-size field.

#include <cstdint>

#include "core/output_types.h"
#include "core/stream_info.h"

namespace tonvert {

struct PcmFormat {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
};

PcmFormat MakePcmFormat(OutputMode mode, const StreamInfo& info);

}  // namespace tonvert
