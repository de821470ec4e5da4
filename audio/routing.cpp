#include "audio/routing.h"

#include "audio/resampler.h"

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

std::vector<uint8_t> ResampleMono(Resampler& resampler, const uint8_t* pcm, const StreamInfo& info,
                                  uint32_t byteCount) {
  int outCount = 0;
  const std::vector<int16_t> left = resampler.ResampleChannel(0, pcm, byteCount, info, outCount);
  return InterleaveChannels(left.data(), left.data(), outCount);
}

std::vector<uint8_t> ResampleStereo(Resampler& resampler, const uint8_t* pcm, const StreamInfo& info,
                                    uint32_t byteCount) {
  uint32_t leftBytes = byteCount;
  const std::vector<uint8_t> left = SplitChannel(pcm, 0, info, leftBytes);
  int outCount = 0;
  const std::vector<int16_t> resampledLeft = resampler.ResampleChannel(0, left.data(), leftBytes, info, outCount);
  uint32_t rightBytes = byteCount;
  const std::vector<uint8_t> right = SplitChannel(pcm, 1, info, rightBytes);
  const std::vector<int16_t> resampledRight = resampler.ResampleChannel(1, right.data(), rightBytes, info, outCount);
  return InterleaveChannels(resampledLeft.data(), resampledRight.data(), outCount);
}

void WriteAll(PcmSink& sink, const std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) sink.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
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

ModeStage::ModeStage(OutputMode mode, const StreamInfo& info, Resampler* resampler, PcmSink& next)
    : mode_(mode), info_(info), resampler_(resampler), next_(next) {}

void ModeStage::Write(const uint8_t* pcm, uint32_t byteCount) {
  switch (mode_) {
    case OutputMode::MakeStereo:
      if (info_.channels != 2) {
        WriteAll(next_, DoubleSamples(pcm, byteCount, info_.bitsPerSample == 16 ? 2 : 1));
        return;
      }
      break;
    case OutputMode::ResampleForCD:
      WriteAll(next_, info_.channels == 1 ? ResampleMono(*resampler_, pcm, info_, byteCount)
                                          : ResampleStereo(*resampler_, pcm, info_, byteCount));
      return;
    case OutputMode::UseOriginal:
      break;
  }
  next_.Write(pcm, byteCount);
}

void ModeStage::Finish(StreamEnd end) {
  if (mode_ == OutputMode::ResampleForCD) WriteAll(next_, resampler_->Flush(info_));
  next_.Finish(end);
}

void ModeStage::Abandon() {
  if (resampler_ != nullptr) resampler_->Release();
  next_.Abandon();
}

}  // namespace tonvert
