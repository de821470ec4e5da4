// ra32sipr.so: the sipr speech codec, mono at 8000 Hz (flavors 0 to 2) or
// 16000 Hz (flavor 3). The flavor fixes the size of the sub-packets a frame
// is made of, and with it the decoder's mode.
#include "codecs/codec_module.h"

namespace codecs {
namespace {

constexpr uint32_t kSubPacketSize[4] = {29, 19, 37, 20};

bool Accepts(const CodecFormat& f) {
  return (f.sampleRate == 8000 || f.sampleRate == 16000) && f.bitsPerSample == 16 && f.channels == 1;
}

// Without a known flavor, the usual one for the sample rate.
uint32_t PacketSize(const CodecFormat& f, uint32_t flavor) {
  if (flavor < 4) return kSubPacketSize[flavor];
  return f.sampleRate == 16000 ? kSubPacketSize[3] : kSubPacketSize[0];
}

}  // namespace

const CodecModule& ThisCodec() {
  static const CodecModule module{
      .codecId = AV_CODEC_ID_SIPR, .accepts = Accepts, .packetSize = PacketSize, .reopensAtFlavor = true};
  return module;
}

}  // namespace codecs
