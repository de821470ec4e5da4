// ra32cook.so (RealAudio G2) and ra32atrc.so (ATRAC3, built with
// TONVERT_CODEC_ATRAC3): mono or stereo transform codecs carried in genr
// groups. The stream's codec data set the decoder up; each Decode call is
// one coded packet of a group.
#include "codecs/codec_module.h"

namespace codecs {
namespace {

bool Accepts(const CodecFormat& f) {
  return f.sampleRate >= 8000 && f.sampleRate <= 48000 && f.bitsPerSample == 16 && (f.channels == 1 || f.channels == 2);
}

#ifdef TONVERT_CODEC_ATRAC3
constexpr AVCodecID kCodec = AV_CODEC_ID_ATRAC3;
#else
constexpr AVCodecID kCodec = AV_CODEC_ID_COOK;
#endif

}  // namespace

const CodecModule& ThisCodec() {
  static const CodecModule module{.codecId = kCodec, .accepts = Accepts, .needsCodecData = true};
  return module;
}

}  // namespace codecs
