#pragma once
#include <cstdint>

#include "core/front_end.h"
#include "core/stream_info.h"
#include "decoding/codec_binding.h"

namespace platform {
struct File;
}

namespace tonvert {

// Decodes the selected audio stream of a .rm file; returns the PCM bytes
// delivered (a pad byte not counted). Raises 0 on a stop request.
uint32_t DecodeRealMedia(platform::File* input, platform::File* output, StreamInfo& info, const BoundCodec& codec,
                         ProgressControl* progress);

}  // namespace tonvert
