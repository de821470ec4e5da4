#pragma once
// Calling the playback sink from tests: formats, blocks from strings, and the
// code that a call raises.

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

inline void Write(const std::string& bytes) {
  PlaybackWrite(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

// The code that a call raises; 0 when it returns.
template <typename Call>
ErrorCode Raised(Call call) {
  try {
    call();
  } catch (const RaisedError& error) {
    return error.code;
  }
  return kNoError;
}

}  // namespace tonvert::test
