#include "decoding/block_decoding.h"

#include <algorithm>
#include <new>

#include "codecs/ra_codec_abi.h"
#include "decoding/codec_binding.h"
#include "core/error_code.h"
#include "platform/file.h"

namespace tonvert {

size_t PcmBufferSize(const StreamInfo& info, const BoundCodec& codec, uint32_t maxFrameBytes) {
  const CodecFormat& format = codec.format;
  const uint64_t estimate = uint64_t{format.sampleRate} * format.bitsPerSample * format.channels *
                            info.interleaveFactor / 8;
  const uint64_t contract = RA_CODEC_MAX_OUTPUT(maxFrameBytes);  // frames are at most 65535 bytes: no overflow
  const uint64_t size = std::max(estimate, contract);
  if (size > kMaxPcmBufferBytes) RaiseError(kErrUnsupportedLayout);
  return static_cast<size_t>(size);
}

std::vector<uint8_t> AllocateBuffer(size_t bytes) {
  try {
    return std::vector<uint8_t>(bytes);
  } catch (const std::bad_alloc&) {
    RaiseError(kErrOutOfMemory);
  }
}

size_t ReadSource(platform::File* input, void* buffer, size_t count) {
  size_t delivered = 0;
  if (count == 0) return 0;
  if (platform::FileRead(input, buffer, count, &delivered) == platform::FileStatus::Error) RaiseError(kErrReadFile);
  return delivered;
}

void SeekSource(platform::File* input, int64_t position) {
  if (!platform::FileSeek(input, position, platform::SeekOrigin::Begin)) RaiseError(kErrReadFile);
}

uint32_t DecodeAndDeliver(PcmSink& sink, const BoundCodec& codec, const uint8_t* frame, uint32_t frameBytes,
                          std::vector<uint8_t>& pcm, uint32_t& count) {
  const DecodeFn decode = codec.entryPoints.decode;
  if (decode == nullptr) RaiseError(kErrNoCodec);
  decode(frame, frameBytes, pcm.data(), &count, 0xFFFFFFFFu);
  // A module that claims more than the buffer holds cannot make us read past it.
  if (count > pcm.size()) count = static_cast<uint32_t>(pcm.size());
  // Also an empty block: the resampler counts its passes by the blocks.
  if (const ErrorCode code = sink.Write(pcm.data(), count)) RaiseError(code);
  return count;
}

void SetProgress(ProgressControl* progress, uint64_t done, uint64_t all) {
  if (all == 0) return;
  SetProgressPosition(progress, static_cast<int>(std::min<uint64_t>(done * 100 / all, 100)));
}

void StopIfRequested(const std::atomic<bool>* stopRequested) {
  if (stopRequested != nullptr && stopRequested->load()) RaiseError(kNoError);
}

}  // namespace tonvert
