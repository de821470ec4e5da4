#include "sinks/flac_encoding.h"

// libFLAC exports this setting, which its own command-line encoder uses
// for --no-md5-sum, without declaring it in its installed headers.
extern "C" FLAC_API FLAC__bool FLAC__stream_encoder_set_do_md5(FLAC__StreamEncoder* encoder, FLAC__bool value);

namespace tonvert {
namespace {

// At level 5 (the default) mid-side stereo is decided afresh only every few
// frames, as level 4 does: about a quarter less processor time for sizes
// within a few bytes in 100 MB. The levels above it aim at size and keep
// the search on every frame.
bool LooseMidSide(int compressionLevel) { return compressionLevel == 5; }

// Levels 3 to 5 take blocks of 3584 samples where libFLAC's are 4096: a
// fifth less processor time (measured with libFLAC 1.4.2 from 3584 up to
// 3800 samples, lost again from 3900 on) for files about 0.1 % larger.
// Levels 0 to 2 keep their 1152, the levels above their 4096.
constexpr uint32_t kBalancedBlockSize = 3584;
bool BalancedBlocks(int compressionLevel) { return compressionLevel >= 3 && compressionLevel <= 5; }

}  // namespace

bool ApplyFlacSettings(FLAC__StreamEncoder* encoder, const PcmFormat& format, int compressionLevel) {
  const uint32_t level = static_cast<uint32_t>(compressionLevel);
  return FLAC__stream_encoder_set_channels(encoder, format.nChannels) &&
         FLAC__stream_encoder_set_bits_per_sample(encoder, format.wBitsPerSample) &&
         FLAC__stream_encoder_set_sample_rate(encoder, format.nSamplesPerSec) &&
         FLAC__stream_encoder_set_compression_level(encoder, level) &&
         (!LooseMidSide(compressionLevel) || FLAC__stream_encoder_set_loose_mid_side_stereo(encoder, true)) &&
         (!BalancedBlocks(compressionLevel) || FLAC__stream_encoder_set_blocksize(encoder, kBalancedBlockSize));
}

bool SkipFlacEncoderMd5(FLAC__StreamEncoder* encoder) { return FLAC__stream_encoder_set_do_md5(encoder, false); }

void WidenSamples(const uint8_t* pcm, uint32_t samples, uint16_t bits, int32_t* out) {
  if (bits == 8) {
    for (uint32_t i = 0; i < samples; ++i) out[i] = int32_t{pcm[i]} - 128;
    return;
  }
  for (uint32_t i = 0; i < samples; ++i) {
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
  }
}

}  // namespace tonvert
