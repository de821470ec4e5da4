// ra32dnet.so: AC-3 with every 16-bit word byte-swapped, at the full, half or
// quarter rates. Coded frames vary in
// size and straddle the stream's frames; the library's AC-3 header parser
// gives each frame's length. The output is mixed down to the stream's one or
// two channels.
#include <initializer_list>

#include "codecs/codec_module.h"

extern "C" {
#include <libavcodec/ac3_parser.h>
}

namespace codecs {
namespace {

// The three rates of AC-3, and the half and quarter rates its frames can
// announce (libavcodec's AC-3 decoder decodes those too).
bool IsAc3Rate(uint32_t rate) {
  for (uint32_t full : {48000u, 44100u, 32000u}) {
    if (rate == full || rate == full / 2 || rate == full / 4) return true;
  }
  return false;
}

bool Accepts(const CodecFormat& f) {
  const bool ac3Rate = IsAc3Rate(f.sampleRate);
  return ac3Rate && f.bitsPerSample == 16 && (f.channels == 1 || f.channels == 2);
}

// A frame is known as soon as its header is: unlike the library's stream
// parser, which holds a frame until the next one begins, this leaves no frame
// behind at the end of the stream, where no further Decode comes.
uint32_t FrameLengthAt(const uint8_t* data, size_t size) {
  if (size < 2 || data[0] != 0x0B || data[1] != 0x77) return 0;
  uint8_t bitstreamId = 0;
  uint16_t frameSize = 0;
  if (av_ac3_parse_header(data, size, &bitstreamId, &frameSize) < 0) return 0;
  return frameSize;
}

}  // namespace

const CodecModule& ThisCodec() {
  static const CodecModule module{.codecId = AV_CODEC_ID_AC3,
                                  .accepts = Accepts,
                                  .frameLengthAt = FrameLengthAt,
                                  .swapsBytes = true,
                                  .downmixes = true};
  return module;
}

}  // namespace codecs
