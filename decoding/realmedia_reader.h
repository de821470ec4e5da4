#pragma once
#include <cstdint>

#include "core/front_end.h"
#include "core/source_damage.h"
#include "core/stream_info.h"
#include "decoding/codec_binding.h"
#include "formats/realmedia_walk.h"

namespace platform {
struct File;
}

namespace tonvert {

// Decodes the selected audio stream of a .rm file; returns the PCM bytes
// delivered (a pad byte not counted). Raises 0 on a stop request. Adds the
// interleaved groups it had to complete or leave out and the compressed
// bytes it decoded to `damage`; the packet walk's own findings (regions
// skipped) are ParseRealMedia's. `packets`, when given and complete, are the
// stream's packets as ParseRealMedia's walk found them: the file is not
// walked again.
uint32_t DecodeRealMedia(platform::File* input, platform::File* output, StreamInfo& info, const BoundCodec& codec,
                         ProgressControl* progress, SourceDamage& damage, const RealMediaPackets* packets = nullptr);

}  // namespace tonvert
