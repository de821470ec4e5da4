#pragma once
// The fields of a StreamInfo that describe its stream, checked in one call.

#include <cstdint>

#include "core/stream_info.h"

namespace tonvert::test {

struct ExpectedStream {
  const char* codec;
  const char* interleaver;
  uint16_t interleaveFactor;
  uint16_t frameSize;
  uint16_t subPacketSize;
  uint16_t sampleRate;
  uint16_t bitsPerSample;
  uint16_t channels;
};

// A failure (of the calling test) for every field that differs.
void ExpectStream(const StreamInfo& info, const ExpectedStream& expected);

}  // namespace tonvert::test
