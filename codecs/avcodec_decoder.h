// What every codec module shares: one libavcodec decoder opened for a
// CodecFormat, and its frames turned into 16-bit interleaved PCM with the
// format's channel count, never past the caller's buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "codecs/ra_codec_abi.h"

namespace codecs {

// The caller's PCM buffer: count grows by whole sample frames up to capacity;
// lost gathers the sample frames of audio the coded packets did not yield.
struct PcmOutput {
  uint8_t* data;
  uint32_t capacity;
  uint32_t count;
  uint16_t channels;
  uint32_t lost = 0;
};

struct AvDecoder {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVBufferRef* packetBytes = nullptr;  // reused for each packet the decoder no longer holds
  // The codec's frame: the most sample frames one packet has yielded.
  uint32_t frameSamples = 0;
  // Packets lost before any packet was decoded, when the codec's frame was
  // not yet known: counted as lost with the first packet that decodes.
  uint32_t lostUnmeasured = 0;
};

// Opens the decoder with the stream's rate and channels; blockAlign is the
// coded packet size (0: not given); setup (setupSize bytes, may be none) is
// the decoder's codec-specific setup; downmix asks a multichannel decoder for
// the format's channel count. False when anything cannot be opened (d stays
// closed).
bool OpenAvDecoder(AvDecoder& d, AVCodecID codecId, const CodecFormat& format, int blockAlign, const uint8_t* setup,
                   size_t setupSize, bool downmix);
void CloseAvDecoder(AvDecoder& d);

// Decodes one coded packet and appends what it yields. A packet the decoder
// rejects yields nothing: the codec's frame, or what the packet yielded
// short of it, goes to out.lost. The decoder stays usable.
void DecodePacket(AvDecoder& d, const uint8_t* data, int size, PcmOutput& out);

// A coded packet that never reached the decoder (cut short by its stream's
// frame or packet): the codec's frame goes to out.lost.
void NoteLostPacket(AvDecoder& d, PcmOutput& out);

// Appends one decoded frame; the sample frames written. A mono frame fills
// every output channel; a frame with more channels than the output gives its
// first channels.
uint32_t AppendFrame(const AVFrame& frame, PcmOutput& out);

}  // namespace codecs
