#include "audio/sinc_stage.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "audio/bounded_queue.h"

namespace tonvert {
namespace {

constexpr uint32_t kOutputRate = 44100;
// Room beyond the ratio's share for what the filter may still hold back.
constexpr size_t kOutputSlack = 4096;

// ceil(v), clipped to -32767 ... 32767, as the written conversion to 16 bits.
int16_t ToSample(double v) {
  const double s = std::ceil(v);
  if (s > 32767.0) return 32767;
  if (s < -32767.0) return -32767;
  return static_cast<int16_t>(s);
}

}  // namespace

StreamInfo SincOutputInfo(const StreamInfo& source) {
  StreamInfo info = source;
  info.sampleRate = kOutputRate;
  info.bitsPerSample = 16;
  info.channels = source.channels == 1 ? 1 : 2;
  return info;
}

uint64_t SincFrameCount(uint64_t sourceFrames, uint32_t rate) {
  if (rate == 0) return 0;
  return (sourceFrames * kOutputRate + rate - 1) / rate;
}

SincStage::SincStage(const StreamInfo& source, PcmSink& next)
    : source_(source),
      channels_(source.channels == 1 ? 1 : 2),
      frameBytes_((source.bitsPerSample == 8 ? 1u : 2u) * static_cast<uint32_t>(channels_)),
      next_(next) {}

SincStage::~SincStage() {
  if (filter_ != nullptr) soxr_delete(filter_);
}

ErrorCode SincStage::SetUp() {
  if (source_.sampleRate == 0) return kErrUnsupportedLayout;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
  // A thread a channel: libsoxr splits the channels between its threads.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(static_cast<unsigned>(channels_));
  soxr_error_t error = nullptr;
  filter_ = soxr_create(source_.sampleRate, kOutputRate, static_cast<unsigned>(channels_), &error, &io, &quality,
                        &runtime);
  if (error != nullptr || filter_ == nullptr) return kErrOutOfMemory;
  return kNoError;
}

ErrorCode SincStage::Write(const uint8_t* pcm, uint32_t count) {
  if (filter_ == nullptr) return kErrUnsupportedLayout;
  const uint32_t frames = count / frameBytes_;
  if (frames == 0) return kNoError;
  if (const ErrorCode code = WithinMemory([&] {
        input_.resize(static_cast<size_t>(frames) * channels_);
        return kNoError;
      })) {
    return code;
  }
  const size_t samples = input_.size();
  if (source_.bitsPerSample == 8) {
    // The byte is the high byte of the 16-bit sample, as on the linear road.
    for (size_t i = 0; i < samples; ++i) input_[i] = static_cast<int8_t>(pcm[i]) * 256.0;
  } else {
    for (size_t i = 0; i < samples; ++i) {
      input_[i] = static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
    }
  }
  framesIn_ += frames;
  return Process(frames, false);
}

ErrorCode SincStage::Process(uint32_t frames, bool end) {
  const uint64_t room = uint64_t{frames} * kOutputRate / source_.sampleRate + kOutputSlack;
  if (const ErrorCode code = WithinMemory([&] {
        output_.resize(static_cast<size_t>(room) * channels_);
        return kNoError;
      })) {
    return code;
  }
  // A null input is the end of the stream; an empty one only takes out
  // what the filter holds beyond the room of the call before.
  const double* in = end ? nullptr : input_.data();
  size_t inFrames = end ? 0 : frames;
  for (;;) {
    size_t used = 0;
    size_t made = 0;
    if (soxr_process(filter_, in, inFrames, &used, output_.data(), room, &made) != nullptr) return kErrOutOfMemory;
    if (const ErrorCode code = HandOn(made)) return code;
    if (made < room) break;
    if (in != nullptr) in += used * channels_;
    inFrames -= used;
  }
  return kNoError;
}

ErrorCode SincStage::HandOn(uint64_t frames) {
  // The filter's output past the stream's length is its ringing into the
  // silence after the end: not part of the source.
  const uint64_t length = SincFrameCount(framesIn_, source_.sampleRate);
  frames = std::min(frames, length - std::min(length, framesOut_));
  if (frames == 0) return kNoError;
  const size_t samples = static_cast<size_t>(frames) * channels_;
  if (const ErrorCode code = WithinMemory([&] {
        bytes_.resize(samples * 2);
        return kNoError;
      })) {
    return code;
  }
  for (size_t i = 0; i < samples; ++i) {
    const auto sample = static_cast<uint16_t>(ToSample(output_[i]));
    bytes_[2 * i] = static_cast<uint8_t>(sample & 0xFF);
    bytes_[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
  framesOut_ += frames;
  return next_.Write(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
}

ErrorCode SincStage::Finish(StreamEnd end) {
  if (filter_ != nullptr) {
    if (const ErrorCode code = Process(0, true)) return code;
    // What the filter did not make (a stream shorter than its delay) is silence.
    const uint64_t length = SincFrameCount(framesIn_, source_.sampleRate);
    while (framesOut_ < length) {
      const uint64_t missing = std::min<uint64_t>(length - framesOut_, 4096);
      std::fill(output_.begin(), output_.begin() + static_cast<ptrdiff_t>(missing * channels_), 0.0);
      if (const ErrorCode code = HandOn(missing)) return code;
    }
    soxr_delete(filter_);
    filter_ = nullptr;
  }
  return next_.Finish(end);
}

void SincStage::Abandon() {
  if (filter_ != nullptr) soxr_delete(filter_);
  filter_ = nullptr;
  next_.Abandon();
}

}  // namespace tonvert
