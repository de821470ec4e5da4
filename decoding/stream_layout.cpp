#include "decoding/stream_layout.h"

namespace tonvert {
namespace {

bool PcmFormatSupported(const StreamInfo& info) {
  return info.sampleRate != 0 && (info.channels == 1 || info.channels == 2) &&
         (info.bitsPerSample == 8 || info.bitsPerSample == 16);
}

// The reader's frame offsets describe 12 frames of 228 bytes only. A frame
// that is not interleaved is decoded straight from the group buffer, so only
// reassembled frames are bound by the frame buffer.
bool RealAudioLayoutSupported(const StreamInfo& info) {
  if (info.frameSize == 0) return false;
  if (info.interleaveFactor == 1) return true;
  return info.interleaveFactor == 12 && info.frameSize == 228 && info.frameSize <= kFrameBufferBytes;
}

// With interleaveFactor 1 every packet payload is one frame, whatever
// frameSize says; interleaved groups are gathered by frameSize.
bool RealMediaLayoutSupported(const StreamInfo& info) {
  if (info.interleaveFactor == 1) return true;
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
  if (info.signature == kSignatureRealAudio) return RealAudioLayoutSupported(info);
  if (info.signature == kSignatureRealMedia) return RealMediaLayoutSupported(info);
  return false;
}

}  // namespace tonvert
