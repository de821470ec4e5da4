// The entry points of a codec module, over the one decoder the module keeps as
// process-wide state. What differs between codecs comes from ThisCodec().
#include <stdint.h>
#include <string.h>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "codecs/avcodec_decoder.h"
#include "codecs/codec_module.h"
#include "codecs/module_export.h"
#include "codecs/ra_codec_abi.h"

namespace codecs {
namespace {

struct ModuleState {
  bool initialised = false;
  CodecFormat format{};
  uint32_t flavor = kNoFlavor;
  AvDecoder decoder;
  AVCodecParserContext* parser = nullptr;
  bool hasCarriedByte = false;  // odd byte of a swapped stream, waiting for its partner
  uint8_t carriedByte = 0;
  std::vector<uint8_t> swapped;
};

ModuleState state;

bool OpenDecoder() {
  const CodecModule& codec = ThisCodec();
  const uint32_t packetSize = codec.packetSize != nullptr ? codec.packetSize(state.format, state.flavor) : 0;
  if (!OpenAvDecoder(state.decoder, codec.codecId, state.format, static_cast<int>(packetSize), codec.downmixes))
    return false;
  if (codec.packetSize == nullptr) {
    state.parser = av_parser_init(codec.codecId);
    if (state.parser == nullptr) {
      CloseAvDecoder(state.decoder);
      return false;
    }
  }
  return true;
}

void CloseDecoder() {
  if (state.parser != nullptr) av_parser_close(state.parser);
  state.parser = nullptr;
  CloseAvDecoder(state.decoder);
  state.hasCarriedByte = false;
  state.swapped.clear();
}

void DecodeWholePackets(const uint8_t* in, uint32_t inLength, PcmOutput& out) {
  const uint32_t packetSize = ThisCodec().packetSize(state.format, state.flavor);
  if (packetSize == 0) return;
  for (uint32_t offset = 0; inLength - offset >= packetSize; offset += packetSize)
    DecodePacket(state.decoder, in + offset, static_cast<int>(packetSize), out);
}

// Swaps the bytes of every 16-bit word; an odd last byte waits for the next
// frame.
const std::vector<uint8_t>& SwapWords(const uint8_t* in, uint32_t inLength) {
  state.swapped.clear();
  if (state.hasCarriedByte) state.swapped.push_back(state.carriedByte);
  state.swapped.insert(state.swapped.end(), in, in + inLength);
  state.hasCarriedByte = state.swapped.size() % 2 != 0;
  if (state.hasCarriedByte) {
    state.carriedByte = state.swapped.back();
    state.swapped.pop_back();
  }
  for (size_t i = 0; i + 1 < state.swapped.size(); i += 2) {
    const uint8_t first = state.swapped[i];
    state.swapped[i] = state.swapped[i + 1];
    state.swapped[i + 1] = first;
  }
  return state.swapped;
}

// The parser keeps the bytes of a packet that continues in the next frame.
void DecodeParsedStream(const uint8_t* in, uint32_t inLength, PcmOutput& out) {
  const uint8_t* data = in;
  size_t size = inLength;
  if (ThisCodec().swapsBytes) {
    const std::vector<uint8_t>& swapped = SwapWords(in, inLength);
    data = swapped.data();
    size = swapped.size();
  }
  while (size > 0) {
    uint8_t* packet = nullptr;
    int packetSize = 0;
    const int chunk = size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
    const int used = av_parser_parse2(state.parser, state.decoder.context, &packet, &packetSize, data, chunk,
                                      AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) return;
    data += used;
    size -= static_cast<size_t>(used);
    if (packetSize > 0) DecodePacket(state.decoder, packet, packetSize, out);
    if (used == 0 && packetSize == 0) return;
  }
}

}  // namespace
}  // namespace codecs

using namespace codecs;

RA_MODULE_EXPORT uint32_t InitDecoder(CodecFormat* format) {
  if (state.initialised) {
    CloseDecoder();
    state.initialised = false;
  }
  if (format == nullptr || !ThisCodec().accepts(*format)) return 1;
  state.format = *format;
  state.flavor = kNoFlavor;
  if (!ThisCodec().opensAtFlavor && !OpenDecoder()) return 2;
  state.initialised = true;
  return 0;
}

RA_MODULE_EXPORT void SetFlavor(uint32_t flavor) {
  if (!state.initialised) return;
  state.flavor = flavor;
  if (ThisCodec().opensAtFlavor) {
    CloseDecoder();
    OpenDecoder();
  }
}

RA_MODULE_EXPORT void Decode(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outCount,
                             uint32_t /*flags*/) {
  if (outCount == nullptr) return;
  *outCount = 0;
  if (!state.initialised || in == nullptr || out == nullptr) return;
  if (state.decoder.context == nullptr && !OpenDecoder()) return;
  PcmOutput pcm{out, RA_CODEC_MAX_OUTPUT(inLength), 0, state.format.channels};
  if (ThisCodec().packetSize != nullptr)
    DecodeWholePackets(in, inLength, pcm);
  else
    DecodeParsedStream(in, inLength, pcm);
  *outCount = pcm.count;
}

RA_MODULE_EXPORT void FreeDecoder(void) {
  CloseDecoder();
  state.initialised = false;
  state.flavor = kNoFlavor;
}
