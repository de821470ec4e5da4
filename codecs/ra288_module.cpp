// ra3228_8.so: the 28.8 codec. A stream frame of 228 bytes holds six coded
// frames of 38 bytes, each 160 samples at 8000 Hz mono.
#include "codecs/codec_module.h"

namespace codecs {
namespace {

bool Accepts(const CodecFormat& f) { return f.sampleRate == 8000 && f.bitsPerSample == 16 && f.channels == 1; }

uint32_t PacketSize(const CodecFormat&, uint32_t) { return 38; }

}  // namespace

const CodecModule& ThisCodec() {
  static const CodecModule module{.codecId = AV_CODEC_ID_RA_288, .accepts = Accepts, .packetSize = PacketSize};
  return module;
}

}  // namespace codecs
