#pragma once
// What a stream's codec fixes whatever its header says: a header field that
// contradicts it is read past, with the value the codec and the stream's
// other fields prove.

#include <cstdint>

#include "core/stream_info.h"

namespace tonvert {

// Replaces each field of `info` that the codec (and, for sipr, the
// sub-packet and frame sizes) shows to be wrong by the value it must hold:
// 16 bits a sample for every known codec; 8000 Hz mono for 14.4, and in a
// .ra file 20-byte frames; 8000 Hz mono for 28.8; mono and the flavor's rate for sipr, and
// the flavor that the sub-packet size names when the stored one does not fit
// the frames; an interleave factor of 1 for 14.4 and AC-3 streams without an
// interleaver ("Int0"); for an AAC LC stream ("raac") stored without codec
// data, the setup that its rate and channels give. Returns the MendedField
// bits of the fields replaced.
uint32_t MendFieldsTheCodecFixes(StreamInfo& info);

}  // namespace tonvert
