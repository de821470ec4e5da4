#include "audio/sinc_stage.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/bounded_queue.h"
#include "audio/vector_ops.h"
#include "platform/thread.h"

namespace tonvert {
namespace {

constexpr uint32_t kOutputRate = 44100;
// Room beyond the ratio's share for what the filter may still hold back.
constexpr size_t kOutputSlack = 4096;
// The filter takes the decoded blocks this many frames at a time: its
// threads (one a channel) are woken once a call, which for blocks of a
// codec frame each cost more than they saved.
constexpr size_t kFilterFrames = 65536;

// ceil(v), clipped to -32767 ... 32767, as the written conversion to 16
// bits. Clipped first, so that the whole number fits an int; the comparison
// selects a number, so that the compiler may do it for every lane at once.
int16_t ToSample(double v) {
  v = v < -32767.0 ? -32767.0 : v;
  v = v > 32767.0 ? 32767.0 : v;
  const double t = static_cast<double>(static_cast<int>(v));  // toward zero
  return static_cast<int16_t>(static_cast<int>(t + (t < v ? 1.0 : 0.0)));
}

// The filter's output as 16-bit samples. The compiler left the plain loop
// scalar, and it was a third of the filter thread's time.
void ToSamples(const double* __restrict in, size_t count, int16_t* __restrict out) {
  size_t i = 0;
#if defined(__SSE2__)
  // Four at a time, each step the one ToSample takes, so the samples are the same.
  const __m128d low = _mm_set1_pd(-32767.0);
  const __m128d high = _mm_set1_pd(32767.0);
  const __m128d one = _mm_set1_pd(1.0);
  const auto pair = [&](const double* at) {
    const __m128d v = _mm_min_pd(_mm_max_pd(_mm_loadu_pd(at), low), high);
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
    return _mm_cvttpd_epi32(_mm_add_pd(t, _mm_and_pd(_mm_cmplt_pd(t, v), one)));
  };
  for (; i + 4 <= count; i += 4) {
    const __m128i four = _mm_unpacklo_epi64(pair(in + i), pair(in + i + 2));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(four, four));
  }
#endif
  for (; i < count; ++i) out[i] = ToSample(in[i]);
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

SincStage::~SincStage() { DeleteFilters(); }

void SincStage::DeleteFilters() {
  for (ChannelFilter& channel : channel_) {
    if (channel.filter != nullptr) soxr_delete(channel.filter);
    channel.filter = nullptr;
  }
}

ErrorCode SincStage::SetUp() {
  if (source_.sampleRate == 0) return kErrUnsupportedLayout;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  for (int c = 0; c < channels_; ++c) {
    soxr_error_t error = nullptr;
    channel_[c].rate = source_.sampleRate;
    channel_[c].filter = soxr_create(source_.sampleRate, kOutputRate, 1, &error, &io, &quality, &runtime);
    if (error != nullptr || channel_[c].filter == nullptr) return kErrOutOfMemory;
  }
  return kNoError;
}

ErrorCode SincStage::Write(const uint8_t* pcm, uint32_t count) {
  if (channel_[0].filter == nullptr) return kErrUnsupportedLayout;
  const uint32_t frames = count / frameBytes_;
  if (frames == 0) return kNoError;
  const int bytes = source_.bitsPerSample == 8 ? 1 : 2;
  for (int c = 0; c < channels_; ++c) {
    std::vector<double>& input = channel_[c].input;
    const size_t held = input.size();
    if (const ErrorCode code = WithinMemory([&] {
          input.resize(held + frames);
          return kNoError;
        })) {
      return code;
    }
    double* in = input.data() + held;
    const uint8_t* at = pcm + c * bytes;
    const size_t stride = frameBytes_;
    if (bytes == 1) {
      // The byte is the high byte of the 16-bit sample, as on the linear road.
      for (uint32_t i = 0; i < frames; ++i) in[i] = static_cast<int8_t>(at[i * stride]) * 256.0;
    } else {
      for (uint32_t i = 0; i < frames; ++i) {
        in[i] = static_cast<int16_t>(static_cast<uint16_t>(at[i * stride] | (at[i * stride + 1] << 8)));
      }
    }
  }
  framesIn_ += frames;
  return channel_[0].input.size() >= kFilterFrames ? ProcessHeld(false) : kNoError;
}

void SincStage::RunFilter(ChannelFilter& channel, bool end) {
  channel.made = 0;
  channel.failed = false;
  // A null input is the end of the stream; an empty one only takes out
  // what the filter holds beyond the room of the call before.
  const double* in = end ? nullptr : channel.input.data();
  size_t frames = end ? 0 : channel.input.size();
  const size_t room = frames * kOutputRate / channel.rate + kOutputSlack;
  try {
    for (;;) {
      // Grown without the zeros that resize would write first.
      if (channel.output.size() < channel.made + room) {
        std::vector<double> larger(channel.made + room);
        std::copy(channel.output.begin(), channel.output.begin() + static_cast<ptrdiff_t>(channel.made),
                  larger.begin());
        channel.output.swap(larger);
      }
      size_t used = 0;
      size_t done = 0;
      if (soxr_process(channel.filter, in, frames, &used, channel.output.data() + channel.made, room, &done) !=
          nullptr) {
        channel.failed = true;
        break;
      }
      channel.made += done;
      if (done < room) break;
      if (in != nullptr) in += used;
      frames -= used;
    }
    channel.samples.resize(channel.made);
    ToSamples(channel.output.data(), channel.made, channel.samples.data());
  } catch (const std::bad_alloc&) {
    channel.failed = true;
  }
  channel.input.clear();
}

struct SincStage::ChannelRun {
  ChannelFilter* channel;
  bool end;
};

void SincStage::RunChannel(void* run) {
  auto* channelRun = static_cast<ChannelRun*>(run);
  RunFilter(*channelRun->channel, channelRun->end);
}

ErrorCode SincStage::ProcessHeld(bool end) {
  ChannelRun second{&channel_[1], end};
  platform::Thread* helper = nullptr;
  if (channels_ == 2) {
    helper = platform::ThreadStartJoinable(RunChannel, &second);
    if (helper == nullptr) RunChannel(&second);
  }
  RunFilter(channel_[0], end);
  if (helper != nullptr) platform::ThreadJoin(helper);
  for (int c = 0; c < channels_; ++c) {
    if (channel_[c].failed) return kErrOutOfMemory;
  }
  // The filters of both channels took the same frames and so made as many.
  size_t made = channel_[0].made;
  if (channels_ == 2) made = std::min(made, channel_[1].made);
  return HandOn(made, false);
}

ErrorCode SincStage::HandOn(size_t frames, bool silence) {
  // The filter's output past the stream's length is its ringing into the
  // silence after the end: not part of the source.
  const uint64_t length = SincFrameCount(framesIn_, source_.sampleRate);
  frames = static_cast<size_t>(std::min<uint64_t>(frames, length - std::min(length, framesOut_)));
  if (frames == 0) return kNoError;
  const size_t samples = frames * channels_;
  if (const ErrorCode code = WithinMemory([&] {
        frames_.resize(samples * 2);
        return kNoError;
      })) {
    return code;
  }
  if (silence) {
    std::fill(frames_.begin(), frames_.end(), uint8_t{0});
  } else if (channels_ == 2) {
    InterleaveInto(channel_[0].samples.data(), channel_[1].samples.data(), frames, frames_.data());
  } else {
    const int16_t* mono = channel_[0].samples.data();
    for (size_t i = 0; i < frames; ++i) {
      frames_[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(mono[i]) & 0xFF);
      frames_[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(mono[i]) >> 8);
    }
  }
  framesOut_ += frames;
  return next_.Write(frames_.data(), static_cast<uint32_t>(frames_.size()));
}

ErrorCode SincStage::Finish(StreamEnd end) {
  if (channel_[0].filter != nullptr) {
    if (!channel_[0].input.empty()) {
      if (const ErrorCode code = ProcessHeld(false)) return code;
    }
    if (const ErrorCode code = ProcessHeld(true)) return code;
    // What the filter did not make (a stream shorter than its delay) is silence.
    const uint64_t length = SincFrameCount(framesIn_, source_.sampleRate);
    while (framesOut_ < length) {
      if (const ErrorCode code = HandOn(static_cast<size_t>(std::min<uint64_t>(length - framesOut_, 4096)), true)) {
        return code;
      }
    }
    DeleteFilters();
  }
  return next_.Finish(end);
}

void SincStage::Abandon() {
  DeleteFilters();
  next_.Abandon();
}

}  // namespace tonvert
