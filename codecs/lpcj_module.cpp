// ra32lpcJ.so: the 14.4 codec, 20-byte coded frames of 160 samples at 8000 Hz
// mono.
#include "codecs/codec_module.h"

namespace codecs {
namespace {

bool Accepts(const CodecFormat& f) { return f.sampleRate == 8000 && f.bitsPerSample == 16 && f.channels == 1; }

uint32_t PacketSize(const CodecFormat&, uint32_t) { return 20; }

}  // namespace

const CodecModule& ThisCodec() {
  static const CodecModule module{.codecId = AV_CODEC_ID_RA_144, .accepts = Accepts, .packetSize = PacketSize};
  return module;
}

}  // namespace codecs
