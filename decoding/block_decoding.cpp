/*
 * Decodes coded frames into PCM for a sink and counts what was lost. PcmBufferSize and
 * AllocateBuffer prepare the buffer that DecodeAndDeliver fills; each call adds to one
 * DecodeTally, which SecondsLost should read after the last frame, as frameSamples can still grow.
 */
#include "decoding/block_decoding.h"

#include <algorithm>
#include <new>

#include "codecs/ra_codec_abi.h"
#include "decoding/codec_binding.h"
#include "platform/file.h"

namespace tonvert {

ErrorCode PcmBufferSize(const StreamInfo& info, const BoundCodec& codec, uint32_t maxFrameBytes, size_t& size) {
  const CodecFormat& format = codec.format;
  // At 44100 Hz, 16 bits, 2 channels and factor 16 this is 2822400 bytes; the widened first factor
  // keeps the product in 64 bits.
  const uint64_t estimate =
      uint64_t{format.sampleRate} * format.bitsPerSample * format.channels * info.interleaveFactor / 8;
  const uint64_t contract = RA_CODEC_MAX_OUTPUT(maxFrameBytes);  // frames are at most 65535 bytes: no overflow
  const uint64_t wanted = std::max(estimate, contract);
  if (wanted > kMaxPcmBufferBytes) return kErrUnsupportedLayout;
  size = static_cast<size_t>(wanted);
  return kNoError;
}

ErrorCode AllocateBuffer(size_t bytes, std::vector<uint8_t>& buffer) {
  try {
    buffer.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
  return kNoError;
}

Outcome ReadSource(platform::File* input, void* buffer, size_t count, size_t& delivered) {
  delivered = 0;
  if (count == 0) return kNoError;
  // The end of the file is no error here: the caller must compare delivered with count.
  if (platform::FileRead(input, buffer, count, &delivered) == platform::FileStatus::Error) {
    return Outcome::Of(FailedSide::Source, kErrReadFile);
  }
  return kNoError;
}

Outcome SeekSource(platform::File* input, int64_t position) {
  if (!platform::FileSeek(input, position, platform::SeekOrigin::Begin)) {
    return Outcome::Of(FailedSide::Source, kErrReadFile);
  }
  return kNoError;
}

ErrorCode DecodeAndDeliver(PcmSink& sink, const BoundCodec& codec, const uint8_t* frame, uint32_t frameBytes,
                           std::vector<uint8_t>& pcm, uint32_t& count, DecodeTally& tally) {
  const DecodeFn decode = codec.entryPoints.decode;
  if (decode == nullptr) return kErrNoCodec;
  // The module is not told the size of pcm, so the buffer must have been sized for frames at least
  // this long.
  const uint32_t lost = decode(frame, frameBytes, pcm.data(), &count, 0xFFFFFFFFu);
  // A module that claims more than the buffer holds cannot make us read past it.
  if (count > pcm.size()) count = static_cast<uint32_t>(pcm.size());
  // At least 1, since a format with no channels or bits would otherwise divide by zero below.
  const uint32_t bytesPerSampleFrame = std::max(1u, uint32_t{codec.format.channels} * codec.format.bitsPerSample / 8);
  tally.frameSamples = std::max<uint64_t>(tally.frameSamples, count / bytesPerSampleFrame);
  // Nor claim to have lost more than one call may deliver.
  tally.samplesLost += std::min<uint64_t>(lost, RA_CODEC_MAX_OUTPUT(frameBytes) / bytesPerSampleFrame);
  // Also an empty block: the resampler counts its passes by the blocks.
  if (const ErrorCode code = sink.Write(pcm.data(), count)) return code;
  // Counted only once the sink has taken the block.
  tally.pcmBytes += count;
  return kNoError;
}

double SecondsLost(const DecodeTally& tally, const BoundCodec& codec) {
  if (codec.format.sampleRate == 0) return 0;
  // With 500 samples lost, 2 unreadable frames and 1024 samples a frame this is 2548; if no call
  // delivered PCM, unreadable frames add nothing.
  const double samples = double(tally.samplesLost) + double(tally.framesUnreadable) * double(tally.frameSamples);
  return samples / codec.format.sampleRate;
}

void SetProgress(ProgressControl* progress, uint64_t done, uint64_t all) {
  if (all == 0) return;
  // Rounds down: 1 of 3 shows 33.
  SetProgressPosition(progress, static_cast<int>(std::min<uint64_t>(done * 100 / all, 100)));
}

bool StopRequested(const std::atomic<bool>* stopRequested) { return stopRequested != nullptr && stopRequested->load(); }

}  // namespace tonvert
