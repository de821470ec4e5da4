#pragma once
// What a stream's codec fixes whatever its header says: a header field that
// contradicts it is read past, with the value the codec and the stream's
// other fields prove.

#include <cstddef>
#include <cstdint>

#include "core/stream_info.h"

namespace tonvert {

// Replaces each field of `info` that the codec (and, for sipr, the
// sub-packet and frame sizes) shows to be wrong by the value it must hold:
// - 16 bits a sample, for every known codec;
// - 8000 Hz mono for 14.4 and 28.8, and 20-byte frames for 14.4 in a .ra file;
// - for sipr: mono, the flavor's rate, and the flavor that the sub-packet
//   size names when the stored one's sub-packets make no whole frame;
// - an interleave factor of 1 for 14.4, AC-3 and AAC streams without an
//   interleaver ("Int0");
// - for AAC LC ("raac") stored without codec data, the setup that its rate
//   and channels give.
// Returns the MendedField bits of the fields replaced.
uint32_t MendFieldsTheCodecFixes(StreamInfo& info);

// An AC-3 stream ("dnet") whose rate is none of AC-3's, or whose channels
// are neither 1 nor 2: true when its rate and channels are to be read from
// its frames (MendFieldsTheFramesShow).
bool NeedsFieldsFromFrames(const StreamInfo& info);

// Replaces those fields by what the frames found in `bytes` (the start of
// the file) say: the rate and channel mode of a run of three AC-3 frame
// headers (stored byte-swapped) that follow each other at their frames'
// lengths, packet headers between them allowed, and agree. The output is
// mono for a mono stream and stereo for any other; a channel count that the
// frames code (6 for 5.1) stands. Returns the MendedField
// bits of the fields replaced; 0 when no such run is found.
uint32_t MendFieldsTheFramesShow(StreamInfo& info, const uint8_t* bytes, size_t count);

}  // namespace tonvert
