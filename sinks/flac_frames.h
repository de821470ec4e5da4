#pragma once
// FLAC frames encoded apart, joined into one stream: a frame's number in its
// header rewritten (with the header's CRC-8 and the frame's CRC-16), and the
// STREAMINFO block of the whole stream.

#include <cstddef>
#include <cstdint>

namespace tonvert {

// The CRC-8 of a frame header (polynomial x^8 + x^2 + x + 1).
uint8_t FlacCrc8(const uint8_t* bytes, size_t count);
// The CRC-16 of a whole frame (polynomial x^16 + x^15 + x^2 + 1).
uint16_t FlacCrc16(const uint8_t* bytes, size_t count, uint16_t crc = 0);

// A frame header holds at most this many bytes more than a frame number of
// one byte gives it.
constexpr size_t kFlacFrameNumberGrowth = 6;

// Copies a frame of a fixed-blocksize stream to `out` under the number
// `frameNumber`, its CRC-8 made anew and its CRC-16 (which must be right)
// brought along. Returns the bytes written (at most
// `count` + kFlacFrameNumberGrowth), 0 when `frame` is no frame header this
// stream's encoder writes or the number does not fit in 31 bits.
size_t RenumberFlacFrame(const uint8_t* frame, size_t count, uint64_t frameNumber, uint8_t* out);

// What the STREAMINFO block says of the whole stream.
struct FlacStreamSummary {
  uint32_t blockSize = 0;  // the stream's fixed block size
  uint32_t minFrameBytes = 0;
  uint32_t maxFrameBytes = 0;
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
  uint64_t totalSamples = 0;
  uint8_t md5[16] = {};
};

constexpr size_t kFlacStreamInfoBytes = 34;

// The 34 bytes of a STREAMINFO block's body.
void PutFlacStreamInfo(const FlacStreamSummary& summary, uint8_t out[kFlacStreamInfoBytes]);

}  // namespace tonvert
