#pragma once
// The band-limited road to 44100 Hz: libsoxr's very-high-quality linear-phase
// filter takes the decoded source to a 44100 Hz stream of 16-bit frames,
// which the written resampler, set up at 44100 Hz (where its interpolation
// returns every sample as it is), then takes through the same blocks,
// equalizer, preamp, rounding and clipping as the linear road. The stream
// holds ceil(N x 44100 / R) frames for N source frames at R Hz, aligned with
// the source.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "core/stream_info.h"

struct soxr;  // libsoxr's resampler

namespace tonvert {

// Which road "Resample for CD" takes to 44100 Hz.
enum class ResamplerKind : int {
  Linear,  // the written interpolation
  Sinc,    // libsoxr, then the written blocks at 44100 Hz
};

// What the sinc stage hands on: the source at 44100 Hz, 16-bit, one channel
// for a mono source and two otherwise, as the resampler takes them.
StreamInfo SincOutputInfo(const StreamInfo& source);

// The frames that N source frames at `rate` Hz make at 44100 Hz, rounded up.
uint64_t SincFrameCount(uint64_t sourceFrames, uint32_t rate);

class SincStage final : public PcmSink {
 public:
  SincStage(const StreamInfo& source, PcmSink& next);
  ~SincStage();
  SincStage(const SincStage&) = delete;
  SincStage& operator=(const SincStage&) = delete;

  // Makes the filter; kErrUnsupportedLayout for a rate of 0, kErrOutOfMemory
  // when libsoxr cannot make it.
  [[nodiscard]] ErrorCode SetUp();

  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override;
  // The filter's tail, the stream cut or padded to its exact length; then
  // the next sink ends. At a stop too: the output lasts as long as the
  // source read so far, as on the linear road.
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override;
  void Abandon() override;

 private:
  // One channel's filter, with what it holds and what it made.
  struct ChannelFilter {
    ::soxr* filter = nullptr;
    std::vector<double> input;     // the frames held for the next call
    std::vector<double> output;    // room for the calls' output, which only grows
    size_t made = 0;               // what the last call made, at the start of output
    std::vector<int16_t> samples;  // those as 16-bit samples
    uint32_t rate = 0;
    bool failed = false;
  };
  struct ChannelRun;

  // Runs every channel's filter over the frames held (none and `end`: the
  // flush), channel 1 of a stereo source on a thread of its own, and hands
  // on what comes out, up to the stream's length.
  ErrorCode ProcessHeld(bool end);
  static void RunFilter(ChannelFilter& channel, bool end);
  static void RunChannel(void* run);
  ErrorCode HandOn(size_t frames, bool silence);
  void DeleteFilters();

  StreamInfo source_;
  int channels_;
  uint32_t frameBytes_;
  PcmSink& next_;
  // One filter a channel: libsoxr's own threads did not take the channels
  // apart here, and the filter was the slowest stage of the job.
  ChannelFilter channel_[2];
  uint64_t framesIn_ = 0;
  uint64_t framesOut_ = 0;
  std::vector<uint8_t> frames_;  // the output as 16-bit little-endian frames
};

}  // namespace tonvert
