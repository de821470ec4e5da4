#pragma once
// Calling the playback sink from tests: formats, and blocks from strings.

#include <cstdint>
#include <string>

#include "core/error_code.h"
#include "sinks/pcm_format.h"
#include "sinks/playback.h"

namespace tonvert::test {

inline PcmFormat Format(uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  return PcmFormat{1, channels, rate, rate * align, align, bits};
}

inline ErrorCode Write(PlaybackSink& sink, const std::string& bytes) {
  return sink.Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

}  // namespace tonvert::test
