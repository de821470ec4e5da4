// What one codec module says about its codec; module_entry_points.cpp turns
// it into the four entry points. Each module's source defines ThisCodec().
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "codecs/ra_codec_abi.h"

namespace codecs {

// SetFlavor not called (or called with a flavor the codec does not know).
constexpr uint32_t kNoFlavor = 0xFFFFFFFFu;

// What frameLengthAt needs to see of a packet's start.
constexpr size_t kHeaderBytes = 16;

// Filled with designated initialisers; what a module leaves out is off.
struct CodecModule {
  AVCodecID codecId = AV_CODEC_ID_NONE;
  // False: the codec cannot deliver this format, InitDecoder refuses it.
  bool (*accepts)(const CodecFormat& format) = nullptr;
  // Bytes of one coded packet; a frame is cut into whole packets. Null: the
  // frames form a byte stream of packets of varying size (frameLengthAt).
  uint32_t (*packetSize)(const CodecFormat& format, uint32_t flavor) = nullptr;
  // For a byte stream: the length of the packet that begins at `data`, given
  // the kHeaderBytes (or more) available; 0 when none begins there.
  uint32_t (*frameLengthAt)(const uint8_t* data, size_t size) = nullptr;
  // The packet size depends on the flavor: the decoder, opened by InitDecoder
  // for the usual flavor, opens again at SetFlavor.
  bool reopensAtFlavor = false;
  // Every 16-bit word of the stream arrives with its two bytes swapped.
  bool swapsBytes = false;
  // The decoder may deliver more channels than the stream: ask it to mix
  // down to the format's channels.
  bool downmixes = false;
  // Set up by the stream's codec-specific data (SetCodecData): the decoder
  // opens only once they have come, with them as its setup, and every
  // Decode call is one coded packet. The first dataSkip bytes of the stored
  // data are not part of the decoder's setup.
  bool needsCodecData = false;
  uint32_t dataSkip = 0;
};

const CodecModule& ThisCodec();

}  // namespace codecs
