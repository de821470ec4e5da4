// ra32dnet.so: AC-3 with every 16-bit word byte-swapped. Coded frames vary in
// size and straddle the stream's frames, so the library's parser finds them;
// the output is mixed down to the stream's one or two channels.
#include "codecs/codec_module.h"

namespace codecs {
namespace {

bool Accepts(const CodecFormat& f) {
  const bool ac3Rate = f.sampleRate == 48000 || f.sampleRate == 44100 || f.sampleRate == 32000;
  return ac3Rate && f.bitsPerSample == 16 && (f.channels == 1 || f.channels == 2);
}

}  // namespace

const CodecModule& ThisCodec() {
  static const CodecModule module{AV_CODEC_ID_AC3, Accepts, nullptr, false, true, true};
  return module;
}

}  // namespace codecs
