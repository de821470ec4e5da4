#pragma once
#include <cstdint>

#include "core/outcome.h"
#include "core/source_damage.h"
#include "core/stream_info.h"
#include "decoding/codec_binding.h"
#include "decoding/decode_target.h"
#include "formats/realmedia_walk.h"

namespace platform {
struct File;
}

namespace tonvert {

// Decodes the selected audio stream of a .rm file into the target's sink;
// total receives the PCM bytes delivered. A stop request ends it as
// stopped. Adds the
// interleaved groups it had to complete or leave out and the compressed
// bytes it decoded to `damage`; the packet walk's own findings (regions
// skipped) are ParseRealMedia's. `packets`, when given and complete, are the
// stream's packets as ParseRealMedia's walk found them: the file is not
// walked again.
[[nodiscard]] Outcome DecodeRealMedia(platform::File* input, StreamInfo& info, const BoundCodec& codec,
                                      const DecodeTarget& target, SourceDamage& damage, uint64_t& total,
                                      const RealMediaPackets* packets = nullptr);

}  // namespace tonvert
