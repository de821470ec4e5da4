#pragma once
// What every libFLAC encoder of one stream shares: its settings, and the
// WAV layout's samples widened to libFLAC's.

#include <FLAC/stream_encoder.h>

#include <cstdint>

#include "sinks/pcm_format.h"

namespace tonvert {

// Channels, bits, rate and the compression level's settings; false when
// libFLAC refuses one. The encoder must not be initialized.
bool ApplyFlacSettings(FLAC__StreamEncoder* encoder, const PcmFormat& format, int compressionLevel);

// Leaves out the encoder's own MD5 of the samples (the stretches of one
// stream are summed as one elsewhere).
bool SkipFlacEncoderMd5(FLAC__StreamEncoder* encoder);

// WAV PCM to libFLAC's samples: 8-bit is unsigned around 128, 16-bit is
// signed little-endian.
void WidenSamples(const uint8_t* pcm, uint32_t samples, uint16_t bits, int32_t* out);

}  // namespace tonvert
