// ra32raac.so and ra32racp.so: AAC (racp: with spectral band replication) in
// RealAudio 10 streams. The stored codec data are one byte and the AAC
// decoder's AudioSpecificConfig; each Decode call is one AAC frame.
#include "codecs/codec_module.h"

namespace codecs {
namespace {

bool Accepts(const CodecFormat& f) {
  return f.sampleRate >= 8000 && f.sampleRate <= 96000 && f.bitsPerSample == 16 && (f.channels == 1 || f.channels == 2);
}

}  // namespace

const CodecModule& ThisCodec() {
  static const CodecModule module{
      .codecId = AV_CODEC_ID_AAC, .accepts = Accepts, .needsCodecData = true, .dataSkip = 1};
  return module;
}

}  // namespace codecs
