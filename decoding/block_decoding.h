#pragma once
// The steps that both block readers take alike: their buffers, reading the
// source, decoding one frame and delivering its PCM, progress and the stop
// test. Each returns its failure; a failed read or seek of the source is the
// source's.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error_code.h"
#include "core/front_end.h"
#include "core/outcome.h"
#include "core/pcm_sink.h"
#include "core/stream_info.h"
#include "decoding/codec_binding.h"

namespace platform {
struct File;
}

namespace tonvert {

// A PCM buffer never grows beyond this; a stream that would need more is
// refused (kErrUnsupportedLayout) before anything is decoded.
constexpr uint64_t kMaxPcmBufferBytes = 64ull << 20;

// Bytes of PCM room for one Decode call on frames of up to maxFrameBytes:
// the most the module contract lets a module write, and at least the stream's
// own estimate (sampleRate × bits × channels × interleaveFactor / 8 of the
// bound format). kErrUnsupportedLayout beyond kMaxPcmBufferBytes.
[[nodiscard]] ErrorCode PcmBufferSize(const StreamInfo& info, const BoundCodec& codec, uint32_t maxFrameBytes,
                                      size_t& size);

// A zero-filled buffer; kErrOutOfMemory when it cannot be had.
[[nodiscard]] ErrorCode AllocateBuffer(size_t bytes, std::vector<uint8_t>& buffer);

// Reads up to count bytes at the current position; delivered says how many
// arrived (fewer only at the end of the file). A read error is the source's kErrReadFile.
[[nodiscard]] Outcome ReadSource(platform::File* input, void* buffer, size_t count, size_t& delivered);

// Seeks the source; the source's kErrReadFile when the seek does not land there.
[[nodiscard]] Outcome SeekSource(platform::File* input, int64_t position);

// What a reader's Decode calls came to: the PCM delivered, and the audio
// lost in frames the module refused or the reader could not hand to it.
struct DecodeTally {
  uint64_t pcmBytes = 0;
  uint64_t samplesLost = 0;       // sample frames, as the modules' results count them
  uint64_t framesUnreadable = 0;  // frames the reader found but could not hand over whole
  uint64_t frameSamples = 0;      // the most sample frames one Decode call delivered
};

// Has the module decode one frame into pcm and writes the PCM to the sink,
// adding the bytes written and the audio the module lost to the tally; the
// sink's failure is returned. count receives the frame's PCM byte count.
[[nodiscard]] ErrorCode DecodeAndDeliver(PcmSink& sink, const BoundCodec& codec, const uint8_t* frame,
                                         uint32_t frameBytes, std::vector<uint8_t>& pcm, uint32_t& count,
                                         DecodeTally& tally);

// The seconds of audio the tally lost, at the bound format's rate; a frame
// the reader could not hand over counts as the most one call delivered.
double SecondsLost(const DecodeTally& tally, const BoundCodec& codec);

// Sets the bar to done × 100 / all (at most 100); nothing when all is 0.
void SetProgress(ProgressControl* progress, uint64_t done, uint64_t all);

// True when the flag (if any) asks the job to stop.
bool StopRequested(const std::atomic<bool>* stopRequested);

}  // namespace tonvert
