#include "decoding/realaudio_reader.h"

#include <cstring>
#include <vector>

#include "core/error_code.h"
#include "decoding/block_decoding.h"
#include "decoding/generic_deinterleave.h"
#include "decoding/interleaver.h"
#include "decoding/slice_tables.h"
#include "decoding/stream_layout.h"
#include "decoding/variable_frames.h"

namespace tonvert {

namespace {

// The one interleaved layout of a .ra file (see StreamLayoutSupported): 12
// frames of 228 bytes, each frame six 38-byte slices (see FrameOffsets12).
constexpr uint32_t kSliceSize = 38;

// The first byte after decoded frame i of an interleaved group.
uint64_t FrameEnd(const StreamInfo& info, uint16_t i) {
  return uint64_t{FrameOffsets12[i]} + uint64_t{info.sliceCount - 1u} * info.frameSize + info.sliceSize;
}

// How many frames, in playing order, lie wholly inside the first groupBytes
// bytes of a group: all of them for a whole group, fewer when the file ended
// inside it.
uint16_t CompleteFrames(const StreamInfo& info, size_t groupBytes) {
  // A genr group is played whole or not at all.
  if (UsesGenericInterleaver(info)) {
    return groupBytes == size_t{info.interleaveFactor} * info.frameSize ? info.interleaveFactor : 0;
  }
  if (!IsInterleaved(info)) return groupBytes >= info.frameSize ? 1 : 0;
  uint16_t frames = 0;
  while (frames < info.interleaveFactor && FrameEnd(info, frames) <= groupBytes) ++frames;
  return frames;
}

// Decodes the first `frames` frames of one group, in playing order, adding
// what they came to to the tally. `gather` holds a genr group's packets in their
// order, kept from group to group.
ErrorCode DecodeRealAudioGroup(PcmSink& sink, const BoundCodec& codec, const uint8_t* group,
                               std::vector<uint8_t>& gather, std::vector<uint8_t>& pcm, const StreamInfo& info,
                               uint16_t frames, DecodeTally& tally) {
  uint32_t count = 0;
  if (frames == 0) return kNoError;
  if (UsesGenericInterleaver(info)) return DecodeGenericGroup(sink, codec, group, gather, pcm, info, tally);
  if (!IsInterleaved(info)) return DecodeAndDeliver(sink, codec, group, info.frameSize, pcm, count, tally);
  uint8_t frame[kFrameBufferBytes];
  for (uint16_t i = 0; i < frames; ++i) {
    for (uint32_t k = 0; k < info.sliceCount; ++k) {
      std::memcpy(frame + k * info.sliceSize, group + FrameOffsets12[i] + k * info.frameSize, info.sliceSize);
    }
    if (const ErrorCode code = DecodeAndDeliver(sink, codec, frame, info.frameSize, pcm, count, tally)) return code;
  }
  return kNoError;
}

Outcome DecodeGroups(platform::File* input, StreamInfo& info, const BoundCodec& codec, const DecodeTarget& target,
                     SourceDamage& damage, DecodeTally& tally) {
  // The job refuses these layouts before it decodes; the reader never reads
  // outside its buffers whoever calls it.
  if (!StreamLayoutSupported(info)) return kErrUnsupportedLayout;
  if (HasVariableFrames(info)) return DecodeRealAudioVariableFrames(input, info, codec, target, damage, tally);
  if (Outcome sought = SeekSource(input, int64_t{info.headerSize} + info.headerBase); !sought.Done()) return sought;

  const uint64_t groupBytes = uint64_t{info.interleaveFactor} * info.frameSize;
  const uint32_t groups = static_cast<uint32_t>(info.audioBytes / groupBytes);
  if (IsInterleaved(info) && !UsesGenericInterleaver(info)) {
    info.sliceSize = kSliceSize;
    info.sliceCount = static_cast<uint16_t>(info.frameSize / kSliceSize);
  }

  std::vector<uint8_t> group, pcm;
  std::vector<uint8_t> gather;  // filled by the first genr group
  size_t pcmBytes = 0;
  if (const ErrorCode code = AllocateBuffer(groupBytes, group)) return code;
  if (const ErrorCode code = PcmBufferSize(info, codec, info.frameSize, pcmBytes)) return code;
  if (const ErrorCode code = AllocateBuffer(pcmBytes, pcm)) return code;
  for (uint32_t g = 0; g < groups; ++g) {
    SetProgress(target.progress, uint64_t{g} + 1, groups);
    size_t read = 0;
    if (Outcome taken = ReadSource(input, group.data(), group.size(), read); !taken.Done()) return taken;
    const uint16_t frames = CompleteFrames(info, read);
    if (const ErrorCode code =
            DecodeRealAudioGroup(target.sink, codec, group.data(), gather, pcm, info, frames, tally)) {
      return code;
    }
    damage.audioBytesConverted += frames == info.interleaveFactor ? read : uint64_t{frames} * info.frameSize;
    if (StopRequested(target.stopRequested)) return Outcome::Stop();
    // A file shorter than its header says ends with its last complete frame.
    if (read < group.size()) {
      damage.endsEarly = true;
      break;
    }
  }
  return kNoError;
}

}  // namespace

Outcome DecodeRealAudio(platform::File* input, StreamInfo& info, const BoundCodec& codec, const DecodeTarget& target,
                        SourceDamage& damage, uint64_t& total) {
  DecodeTally tally;
  const Outcome outcome = DecodeGroups(input, info, codec, target, damage, tally);
  total = tally.pcmBytes;
  damage.secondsLostInFrames += SecondsLost(tally, codec);
  return outcome;
}

}  // namespace tonvert
