#pragma once
// Decodes a FLAC file with libFLAC's stream decoder, checking the MD5 of the
// samples, into PCM laid out as a WAV file holds it: the oracle of the tests
// that compare FLAC output with WAV output.

#include <cstdint>
#include <string>
#include <vector>

namespace tonvert::test {

struct DecodedFlac {
  bool ok = false;  // decoded to the end without an error, and the MD5 matched where it was set
  bool md5Set = false;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
  uint32_t sampleRate = 0;
  uint64_t totalSamples = 0;          // as the STREAMINFO says (0: not known)
  std::vector<std::string> comments;  // "NAME=value", in order
  std::string pcm;                    // 8-bit unsigned or 16-bit little-endian, interleaved
};

DecodedFlac DecodeFlac(const std::string& bytes);

// The value of the comment NAME ("" when absent).
std::string FlacComment(const DecodedFlac& flac, const std::string& name);

}  // namespace tonvert::test
