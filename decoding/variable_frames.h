#pragma once
// The "vbrs"/"vbrf" layout of AAC streams: frames of varying size, carried in
// blocks. A block begins with the length in bits of its size table (16 bits a
// frame, at most 15 frames), the table's 16-bit frame sizes, then the frames
// one after the other. In a .rm file every packet is one block; in a .ra file
// the blocks follow each other.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/outcome.h"
#include "core/pcm_sink.h"
#include "core/source_damage.h"
#include "core/stream_info.h"
#include "decoding/block_decoding.h"
#include "decoding/decode_target.h"

namespace platform {
struct File;
}

namespace tonvert {

// Has the module decode each whole frame of one block into the tally. The
// frames that the block's end cuts short are counted unreadable, and a
// block whose table is damaged (no frames, or running past the block) as
// one unreadable frame.
[[nodiscard]] ErrorCode DecodeVariableFrames(PcmSink& sink, const BoundCodec& codec, const uint8_t* bytes, size_t size,
                                             std::vector<uint8_t>& pcm, DecodeTally& tally);

// The .ra form: block after block from the first data byte, audioBytes in
// all; the data end at a block that is not whole, or at a table of no frames
// (the source then ends early: the blocks after it cannot be found). The
// tally gains what the blocks' frames came to; a stop request ends it as
// stopped.
// `damage` counts the bytes of the blocks decoded, and whether the data
// ended before audioBytes.
[[nodiscard]] Outcome DecodeRealAudioVariableFrames(platform::File* input, StreamInfo& info, const BoundCodec& codec,
                                                    const DecodeTarget& target, SourceDamage& damage,
                                                    DecodeTally& tally);

}  // namespace tonvert
