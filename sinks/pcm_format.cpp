/*
 * Derives the output's PCM layout from the mode and the source: CD output is fixed, the other
 * modes keep the source's rate and sample size.
 */
#include "sinks/pcm_format.h"

namespace tonvert {

PcmFormat MakePcmFormat(OutputMode mode, const StreamInfo& info) {
  PcmFormat format{};
  format.wFormatTag = 1;  // PCM
  if (mode == OutputMode::ResampleForCD) {
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
  } else {
    format.nChannels = mode == OutputMode::MakeStereo ? 2 : info.channels;
    format.nSamplesPerSec = info.sampleRate;
    format.wBitsPerSample = info.bitsPerSample;
  }
  // Rounded up to whole bytes: 12-bit samples take 2, so a stereo block is 4.
  const uint32_t bytesPerSample = (format.wBitsPerSample + 7u) / 8u;
  format.nBlockAlign = static_cast<uint16_t>(bytesPerSample * format.nChannels);
  format.nAvgBytesPerSec = bytesPerSample * format.nSamplesPerSec * format.nChannels;
  return format;
}

}  // namespace tonvert
