#pragma once
#include <cstdint>

#include "core/front_end.h"
#include "core/source_damage.h"
#include "core/stream_info.h"
#include "decoding/codec_binding.h"

namespace platform {
struct File;
}

namespace tonvert {

// Decodes the compressed data of a .ra file group by group; returns the PCM
// bytes delivered (a pad byte not counted). Raises 0 on a stop request. A
// file that ends before audioBytes is decoded up to its last complete frame
// and marked in `damage`, which also gains the compressed bytes decoded.
uint32_t DecodeRealAudio(platform::File* input, platform::File* output, StreamInfo& info, const BoundCodec& codec,
                         ProgressControl* progress, SourceDamage& damage);

}  // namespace tonvert
