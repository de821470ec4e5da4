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

// The caller's PCM buffer: count grows by whole sample frames up to capacity.
struct PcmOutput {
  uint8_t* data;
  uint32_t capacity;
  uint32_t count;
  uint16_t channels;
};

struct AvDecoder {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVBufferRef* packetBytes = nullptr;  // reused for each packet the decoder no longer holds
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
// rejects yields nothing; the decoder stays usable.
void DecodePacket(AvDecoder& d, const uint8_t* data, int size, PcmOutput& out);

// Appends one decoded frame. A mono frame fills every output channel; a frame
// with more channels than the output gives its first channels.
void AppendFrame(const AVFrame& frame, PcmOutput& out);

}  // namespace codecs
