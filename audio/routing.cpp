/*
 * Passes decoded PCM on unchanged, with mono samples doubled, or through the resampler, one branch
 * per output mode. Write picks the branch for each block; Finish first drains what the resampler
 * still holds, then ends the next sink, while Abandon drops it. An error returns at once, so a
 * failed drain leaves the next sink unfinished. SplitChannel keeps no state and stands apart from
 * the stage.
 */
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
  // Drops the room of a cut-off last sample: 5 bytes of 16-bit input reserve 10, but only two
  // whole samples fit, filling 8.
  doubled.resize(out);
  return doubled;
}

ErrorCode WriteAll(PcmSink& sink, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return kNoError;
  return sink.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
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
    // Trims to whole stereo frames, so both sides come out equally long: 6 bytes hold three
    // samples, the left side collects two (4 bytes) and is cut to 2, as the right has.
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
    : mode_(mode), info_(info), resampler_(resampler), next_(next) {
  // Resample dereferences passes_ unchecked, so this mode needs a non-null resampler.
  if (mode == OutputMode::ResampleForCD && resampler != nullptr) passes_.emplace(info, *resampler);
}

ErrorCode ModeStage::Write(const uint8_t* pcm, uint32_t byteCount) {
  switch (mode_) {
    case OutputMode::MakeStereo:
      if (info_.channels != 2) return WriteAll(next_, DoubleSamples(pcm, byteCount, info_.bitsPerSample == 16 ? 2 : 1));
      break;
    case OutputMode::ResampleForCD: return Resample(pcm, byteCount);
    case OutputMode::UseOriginal: break;
  }
  return next_.Write(pcm, byteCount);
}

ErrorCode ModeStage::Resample(const uint8_t* pcm, uint32_t byteCount) {
  uint32_t remaining = 0;
  if (const ErrorCode code = passes_->BeginBlock(byteCount, remaining)) return code;
  frames_.clear();
  // Runs at least once, even with nothing remaining, as the resampler expects of each call it has
  // begun.
  do {
    uint32_t added = 0;
    if (const ErrorCode code = passes_->PlanNext(unit_, pcm, remaining, added)) return code;
    if (const ErrorCode code = passes_->RunAndJoin(unit_, frames_)) return code;
    pcm += static_cast<size_t>(added) * passes_->FrameBytes();
    remaining -= added;
  } while (remaining > 0);
  // Reached only after every pass has succeeded, so a block that fails midway hands on none of its
  // frames.
  return WriteAll(next_, frames_);
}

ErrorCode ModeStage::Finish(StreamEnd end) {
  if (passes_.has_value()) {
    if (const ErrorCode code = resampler_->Flush(info_, frames_)) return code;
    if (const ErrorCode code = WriteAll(next_, frames_)) return code;
  }
  return next_.Finish(end);
}

void ModeStage::Abandon() {
  if (resampler_ != nullptr) resampler_->Release();
  next_.Abandon();
}

}  // namespace tonvert
