#pragma once
#include <cstdint>

#include "core/outcome.h"
#include "core/source_damage.h"
#include "core/stream_info.h"
#include "decoding/codec_binding.h"
#include "decoding/decode_target.h"

namespace platform {
struct File;
}

namespace tonvert {

// Decodes the compressed data of a .ra file group by group into the target's
// sink; total receives the PCM bytes delivered. A stop request ends it as
// stopped. A file that ends before audioBytes is decoded up to its last
// complete frame and marked in `damage`, which also gains the compressed
// bytes decoded.
[[nodiscard]] Outcome DecodeRealAudio(platform::File* input, StreamInfo& info, const BoundCodec& codec,
                                      const DecodeTarget& target, SourceDamage& damage, uint64_t& total);

}  // namespace tonvert
