#include "audio/routing.h"

#include "audio/resampler.h"
#include "core/conversion_state.h"
#include "sinks/sink.h"

namespace tonvert {
namespace {

// Every sample (1 or 2 bytes) of a mono block stands twice in a row.
std::vector<uint8_t> DoubleSamples(const uint8_t* pcm, uint32_t byteCount, uint32_t sampleBytes) {
  std::vector<uint8_t> doubled(static_cast<size_t>(byteCount) * 2);
  size_t out = 0;
  for (uint32_t i = 0; i + sampleBytes <= byteCount; i += sampleBytes) {
    for (int side = 0; side < 2; ++side) {
      for (uint32_t b = 0; b < sampleBytes; ++b) doubled[out++] = pcm[i + b];
    }
  }
  doubled.resize(out);
  return doubled;
}

uint32_t ResampleMono(platform::File* output, const uint8_t* pcm, const StreamInfo& info, uint32_t byteCount) {
  int outCount = 0;
  const std::vector<int16_t> left = ResampleChannel(0, pcm, byteCount, info, outCount);
  return InterleaveChannels(output, left.data(), left.data(), outCount);
}

uint32_t ResampleStereo(platform::File* output, const uint8_t* pcm, const StreamInfo& info, uint32_t byteCount) {
  uint32_t leftBytes = byteCount;
  const std::vector<uint8_t> left = SplitChannel(pcm, 0, info, leftBytes);
  int outCount = 0;
  const std::vector<int16_t> resampledLeft = ResampleChannel(0, left.data(), leftBytes, info, outCount);
  uint32_t rightBytes = byteCount;
  const std::vector<uint8_t> right = SplitChannel(pcm, 1, info, rightBytes);
  const std::vector<int16_t> resampledRight = ResampleChannel(1, right.data(), rightBytes, info, outCount);
  return InterleaveChannels(output, resampledLeft.data(), resampledRight.data(), outCount);
}

}  // namespace

std::vector<uint8_t> SplitChannel(const uint8_t* pcm, int firstIndex, const StreamInfo& info, uint32_t& byteCount) {
  std::vector<uint8_t> channel;
  if (info.bitsPerSample == 16) {
    const uint32_t samples = byteCount / 2;
    channel.reserve(byteCount / 4 * 2);
    for (uint32_t s = static_cast<uint32_t>(firstIndex); s < samples; s += 2) {
      channel.push_back(pcm[2 * s]);
      channel.push_back(pcm[2 * s + 1]);
    }
    channel.resize(byteCount / 4 * 2);
  } else {
    channel.reserve(byteCount / 2);
    for (uint32_t i = static_cast<uint32_t>(firstIndex); i < byteCount; i += 2) channel.push_back(pcm[i]);
    channel.resize(byteCount / 2);
  }
  byteCount /= 2;
  return channel;
}

uint32_t RouteBlock(platform::File* output, const uint8_t* pcm, const StreamInfo& info, uint32_t byteCount) {
  switch (State().outputMode) {
    case OutputMode::MakeStereo:
      if (info.channels != 2) {
        const std::vector<uint8_t> doubled = DoubleSamples(pcm, byteCount, info.bitsPerSample == 16 ? 2 : 1);
        HandToSink(output, doubled.data(), static_cast<uint32_t>(doubled.size()));
        return static_cast<uint32_t>(doubled.size());
      }
      break;
    case OutputMode::ResampleForCD:
      return info.channels == 1 ? ResampleMono(output, pcm, info, byteCount)
                                : ResampleStereo(output, pcm, info, byteCount);
    case OutputMode::UseOriginal:
      break;
  }
  HandToSink(output, pcm, byteCount);
  return byteCount;
}

}  // namespace tonvert
