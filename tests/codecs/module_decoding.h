// Drives a codec module through its entry points as the block readers do, and
// compares PCM with the peer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codecs/ra_codec_abi.h"
#include "tests/codecs/module_handle.h"

namespace tonvert::test {

// InitDecoder with the format, SetFlavor if given, one Decode per frameSize
// bytes of `stream` (a last partial frame is decoded as it is), FreeDecoder.
// The PCM of all frames, concatenated. Every Decode is checked to stay inside
// RA_CODEC_MAX_OUTPUT of its frame and to write no more than it counts.
std::string DecodeStream(ModuleHandle& module, CodecFormat format, std::optional<uint32_t> flavor,
                         const std::string& stream, size_t frameSize);

// Runs the ffmpeg command with these arguments; its stdout. Fails the test
// when ffmpeg is missing or fails.
std::string Ffmpeg(const std::string& arguments);

// What the peer decodes from a file, as 16-bit little-endian PCM.
std::string PeerPcm(const std::string& path, const std::string& inputOptions = "");

// Swaps the two bytes of every 16-bit word; an odd last byte stays.
std::string SwapWords(std::string bytes);

// Empty when the two PCM strings have the same length and no two samples
// differ by more than one; otherwise a description of the first difference.
std::string ComparePcm(const std::string& ours, const std::string& peer);

}  // namespace tonvert::test
