#pragma once
// Calling the playback sink from tests: formats, blocks from strings, and the
// code that a row of calls returns.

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

inline ErrorCode Write(const std::string& bytes) {
  return PlaybackWrite(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

// The code that a row of calls returns: the first failure, as the call
// returns it (0 when none failed).
template <typename Call>
ErrorCode Raised(Call call) {
  return call();
}

}  // namespace tonvert::test
