#include "sinks/flac_frames.h"

#include <array>
#include <cstring>

namespace tonvert {
namespace {

constexpr std::array<uint8_t, 256> MakeCrc8Table() {
  std::array<uint8_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) : (crc << 1);
    table[i] = static_cast<uint8_t>(crc);
  }
  return table;
}

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) : (crc << 1);
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kCrc8 = MakeCrc8Table();
constexpr std::array<uint16_t, 256> kCrc16 = MakeCrc16Table();

// a * b modulo the CRC-16's polynomial, both of degree below 16.
uint16_t MultiplyModulo(uint16_t a, uint16_t b) {
  uint32_t product = 0;
  for (int bit = 15; bit >= 0; --bit) {
    product <<= 1;
    if (product & 0x10000) product ^= 0x18005;
    if ((b >> bit) & 1) product ^= a;
  }
  return static_cast<uint16_t>(product);
}

// x^(8 * 2^k) modulo the polynomial: what `2^k` zero bytes after a message
// multiply its CRC-16 by.
struct ZeroBytePowers {
  uint16_t power[64];
  ZeroBytePowers() {
    power[0] = 0x0100;  // x^8
    for (int k = 1; k < 64; ++k) power[k] = MultiplyModulo(power[k - 1], power[k - 1]);
  }
};

// The CRC-16 of `crc`'s message followed by `bytes` zero bytes.
uint16_t AppendZeroBytes(uint16_t crc, uint64_t bytes) {
  static const ZeroBytePowers powers;
  for (int k = 0; bytes != 0; ++k, bytes >>= 1) {
    if (bytes & 1) crc = MultiplyModulo(crc, powers.power[k]);
  }
  return crc;
}

constexpr uint64_t kMostFrameNumber = (uint64_t{1} << 31) - 1;

// The bytes of the UTF-8-like number that starts with `first`; 0 when `first`
// starts none.
size_t CodedNumberBytes(uint8_t first) {
  if (first < 0x80) return 1;
  for (size_t bytes = 2; bytes <= 7; ++bytes) {
    const uint8_t lead = static_cast<uint8_t>(0xFF << (8 - bytes));  // `bytes` ones
    const uint8_t mask = static_cast<uint8_t>(lead | (0x80 >> bytes));
    if ((first & mask) == lead) return bytes;
  }
  return 0;
}

// Writes `value` (below 2^31) as the frame header's coded number.
size_t PutCodedNumber(uint64_t value, uint8_t* out) {
  if (value < 0x80) {
    out[0] = static_cast<uint8_t>(value);
    return 1;
  }
  size_t bytes = 2;
  while (bytes < 6 && value >= (uint64_t{1} << (5 * bytes + 1))) ++bytes;
  for (size_t i = bytes - 1; i > 0; --i) {
    out[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
    value >>= 6;
  }
  out[0] = static_cast<uint8_t>((0xFF << (8 - bytes)) | value);
  return bytes;
}

// The bytes after the coded number that the block-size and rate codes add.
size_t HeaderTailBytes(uint8_t sizeAndRate) {
  const uint8_t sizeCode = sizeAndRate >> 4;
  const uint8_t rateCode = sizeAndRate & 0x0F;
  size_t bytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
  bytes += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
  return bytes;
}

}  // namespace

uint8_t FlacCrc8(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) crc = kCrc8[crc ^ bytes[i]];
  return crc;
}

uint16_t FlacCrc16(const uint8_t* bytes, size_t count, uint16_t crc) {
  for (size_t i = 0; i < count; ++i) crc = static_cast<uint16_t>((crc << 8) ^ kCrc16[(crc >> 8) ^ bytes[i]]);
  return crc;
}

size_t RenumberFlacFrame(const uint8_t* frame, size_t count, uint64_t frameNumber, uint8_t* out) {
  // Sync code of a fixed-blocksize stream, then the codes, the number, the
  // block size and rate where the codes say so, the CRC-8; at the end the CRC-16.
  if (count < 8 || frame[0] != 0xFF || frame[1] != 0xF8 || frameNumber > kMostFrameNumber) return 0;
  const size_t numberBytes = CodedNumberBytes(frame[4]);
  if (numberBytes == 0) return 0;
  const size_t tailBytes = HeaderTailBytes(frame[2]);
  const size_t oldHeader = 4 + numberBytes + tailBytes;  // without its CRC-8
  if (oldHeader + 1 + 2 > count) return 0;
  std::memcpy(out, frame, 4);
  size_t at = 4 + PutCodedNumber(frameNumber, out + 4);
  std::memcpy(out + at, frame + 4 + numberBytes, tailBytes);
  at += tailBytes;
  out[at] = FlacCrc8(out, at);
  ++at;
  const size_t newHeader = at;  // with its CRC-8
  const size_t bodyBytes = count - (oldHeader + 1) - 2;
  std::memcpy(out + at, frame + oldHeader + 1, bodyBytes);
  at += bodyBytes;
  // The CRC-16 is linear: the old one, with what the header's change adds
  // seen through the body's bytes, is the new one. The body is not read again.
  const uint16_t oldCrc = static_cast<uint16_t>(frame[count - 2] << 8 | frame[count - 1]);
  const uint16_t headerChange = FlacCrc16(frame, oldHeader + 1) ^ FlacCrc16(out, newHeader);
  const uint16_t crc = oldCrc ^ AppendZeroBytes(headerChange, bodyBytes);
  out[at] = static_cast<uint8_t>(crc >> 8);
  out[at + 1] = static_cast<uint8_t>(crc);
  return at + 2;
}

void PutFlacStreamInfo(const FlacStreamSummary& s, uint8_t out[kFlacStreamInfoBytes]) {
  auto put = [&](size_t at, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
  };
  put(0, s.blockSize, 2);  // the least block size (the last block may be shorter)
  put(2, s.blockSize, 2);
  put(4, s.minFrameBytes, 3);
  put(7, s.maxFrameBytes, 3);
  // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of samples (0,
  // "not known", for a count past them).
  constexpr uint64_t kMostSamples = 0xFFFFFFFFFULL;
  const uint64_t samples = s.totalSamples <= kMostSamples ? s.totalSamples : 0;
  const uint64_t packed =
      uint64_t{s.sampleRate} << 44 | uint64_t{s.channels - 1} << 41 | uint64_t{s.bitsPerSample - 1} << 36 | samples;
  put(10, packed, 8);
  std::memcpy(out + 18, s.md5, 16);
}

}  // namespace tonvert
