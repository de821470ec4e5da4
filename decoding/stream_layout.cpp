#include "decoding/stream_layout.h"

#include "decoding/generic_deinterleave.h"
#include "decoding/interleaver.h"

namespace tonvert {
namespace {

bool PcmFormatSupported(const StreamInfo& info) {
  return info.sampleRate != 0 && (info.channels == 1 || info.channels == 2) &&
         (info.bitsPerSample == 8 || info.bitsPerSample == 16);
}

// The reader's frame offsets describe 12 frames of 228 bytes only. A frame
// that is not interleaved is decoded straight from the group buffer; only
// reassembled frames go through the frame buffer, which holds them.
constexpr uint16_t kInterleavedRealAudioFrameSize = 228;
static_assert(kInterleavedRealAudioFrameSize <= kFrameBufferBytes);

bool RealAudioLayoutSupported(const StreamInfo& info) {
  if (info.frameSize == 0) return false;
  return !IsInterleaved(info) || (info.interleaveFactor == 12 && info.frameSize == kInterleavedRealAudioFrameSize);
}

// With interleaveFactor 1 every packet payload is one frame, whatever
// frameSize says; interleaved groups are gathered by frameSize.
bool RealMediaLayoutSupported(const StreamInfo& info) {
  if (!IsInterleaved(info)) return true;
  if (info.frameSize == 0) return false;
  const uint32_t groupBytes = uint32_t{info.interleaveFactor} * info.frameSize;
  if (groupBytes > kGatherBufferBytes) return false;
  // The slice tables need at least one byte per slice, and the 144-entry
  // table no more slices than it has entries.
  if (info.interleaveFactor == 6) return groupBytes >= 96;
  if (info.interleaveFactor == 12) return groupBytes >= 144 && groupBytes / (groupBytes / 144) <= 144;
  return true;
}

}  // namespace

bool StreamLayoutSupported(const StreamInfo& info) {
  if (!PcmFormatSupported(info) || info.interleaveFactor == 0) return false;
  // Codec data the record could not hold whole would set the decoder up wrong.
  if (info.codecDataSize > kMaxCodecDataSize) return false;
  if (info.signature != kSignatureRealAudio && info.signature != kSignatureRealMedia) return false;
  if (UsesGenericInterleaver(info)) return GenericLayoutSupported(info);
  if (HasVariableFrames(info)) return true;
  if (info.signature == kSignatureRealAudio) return RealAudioLayoutSupported(info);
  if (info.signature == kSignatureRealMedia) return RealMediaLayoutSupported(info);
  return false;
}

}  // namespace tonvert
