#include "audio/resampler.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "audio/equalizer_curve.h"
#include "audio/resampler_inspect.h"
#include "core/conversion_state.h"
#include "core/error_code.h"
#include "sinks/sink.h"

namespace tonvert {
namespace {

constexpr int kBlockSize = 1024;
constexpr int kHop = 512;
constexpr double kOutputRate = 44100.0;
// The sample count of one pass is a signed 16-bit number.
constexpr uint32_t kMaxPassSamples = 32767;

struct ResamplerChannel {
  std::vector<int16_t> samples;  // four seconds of source audio
  int32_t readPosition = 0;      // first sample not yet consumed
  int32_t pendingCount = 0;      // samples held from readPosition on
  int16_t overlapTail[kHop] = {};  // second half of the last block
};

struct ResamplerPair {
  ResamplerChannel channel[2];
  bool setUp = false;
  std::vector<double> sourceOffset;  // t / ratio, see SourceOffsets
  double offsetRatio = 0.0;
  // The bin gains laid out like the work array: for bin k, binGain[k] for
  // the real part, and for the imaginary part binGain[k] when it is below
  // 1.0, else 1.0 (a boost leaves the imaginary part as it is).
  double spectrumGain[2 * kBlockSize];
};

ResamplerPair& Pair() {
  static ResamplerPair pair;
  return pair;
}

// One forward and one inverse 1024-point plan for the process, made on one
// aligned work array. The planner is not thread-safe; the function-local
// static makes them exactly once, whichever thread comes first. Only one
// conversion runs at a time, so the work array is shared by its blocks.
struct FftPlans {
  fftw_complex* work;
  fftw_plan forward;
  fftw_plan inverse;
};

// RecomputeCurve, and the spectrum gains made from the new curve.
void RebuildCurve(ResamplerPair& pair) {
  RecomputeCurve();
  const EqualizerCurve& curve = Curve();
  for (int k = 0; k < kBlockSize; ++k) {
    const double g = curve.binGain[k];
    pair.spectrumGain[2 * k] = g;
    pair.spectrumGain[2 * k + 1] = g < 1.0 ? g : 1.0;
  }
}

const FftPlans& Plans() {
  static const FftPlans plans = [] {
    FftPlans made{};
    made.work = fftw_alloc_complex(kBlockSize);
    if (made.work == nullptr) RaiseError(kErrOutOfMemory);
    // FFTW_ESTIMATE: the same plan on every run, so the equalized output is
    // reproducible.
    made.forward = fftw_plan_dft_1d(kBlockSize, made.work, made.work, FFTW_FORWARD, FFTW_ESTIMATE);
    made.inverse = fftw_plan_dft_1d(kBlockSize, made.work, made.work, FFTW_BACKWARD, FFTW_ESTIMATE);
    return made;
  }();
  return plans;
}

// ⌈value / 512⌉ for a whole number of either sign.
inline int CeilDiv512(int value) { return -((-value) >> 9); }

// The clipped sample, truncated toward zero: -32767 ... 32767.
inline int16_t ClipSample(double s) { return static_cast<int16_t>(std::clamp(s, -32767.0, 32767.0)); }

// ⌈v⌉ for |v| below 2^31.
inline int CeilToInt(double v) {
  const int s = static_cast<int>(v);  // toward zero
  return s < v ? s + 1 : s;
}

// ClipSample(⌈v⌉) for an interpolated value, which lies between two 16-bit
// samples, so that its ceiling is a small whole number.
inline int16_t CeilAndClip(double v) { return static_cast<int16_t>(std::clamp(CeilToInt(v), -32767, 32767)); }

// Beyond this an equalized sample clips whatever the preamp (its lowest gain
// is e^-4), so larger values may be held at it before the ceiling.
constexpr double kCeilLimit = 1073741824.0;  // 2^30

void AppendSamples(ResamplerChannel& channel, const uint8_t* data, uint32_t count, bool eightBit) {
  int16_t* dest = channel.samples.data() + channel.readPosition + channel.pendingCount;
  if (eightBit) {
    // The byte is the high byte of the 16-bit sample.
    for (uint32_t i = 0; i < count; ++i) dest[i] = static_cast<int16_t>(static_cast<int8_t>(data[i]) * 256);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      dest[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    }
  }
}

// t / ratio for the output positions t of a pass. Every pass numbers its
// output from 0, so the quotients are the same in every pass; they are
// computed once per conversion, as far as the largest pass needs them.
const double* SourceOffsets(ResamplerPair& pair, double ratio, int32_t count) {
  if (pair.offsetRatio != ratio) {
    pair.sourceOffset.clear();
    pair.offsetRatio = ratio;
  }
  for (int32_t t = static_cast<int32_t>(pair.sourceOffset.size()); t < count; ++t) {
    pair.sourceOffset.push_back(static_cast<double>(t) / ratio);
  }
  return pair.sourceOffset.data();
}

// The straight line through (idx, a) and (idx + 1, b) at the source
// position of output samples firstT ... firstT + count - 1.
void Interpolate(const ResamplerChannel& channel, const double* sourceOffset, int firstT, int count, double* values) {
  const int16_t* samples = channel.samples.data();
  const double readPosition = channel.readPosition;
  for (int i = 0; i < count; ++i) {
    const double pos = readPosition + sourceOffset[firstT + i];
    const int32_t idx = static_cast<int32_t>(pos);
    const double a = samples[idx];
    const double b = samples[idx + 1];
    const double slope = b - a;
    values[i] = (b - (idx + 1) * slope) + slope * pos;
  }
}

// What a block leaves to the next block of the same pass, whose first half
// lies at the same positions as its own second half.
struct BlockCarry {
  double value[kHop];       // the interpolated values of that second half
  bool haveValues = false;
  bool tailIsPlain = false;  // overlapTail holds them converted without the equalizer
};

// One 1024-sample block starting at output position `produced`: writes the
// crossfaded first half to out[produced ...] and keeps the second half in
// overlapTail.
void ProcessBlock(ResamplerPair& pair, ResamplerChannel& channel, const double* sourceOffset, int produced,
                  int16_t* out, BlockCarry& carry) {
  ConversionState& state = State();
  if (state.curveDirty.load()) RebuildCurve(pair);
  const bool equalize = state.equalizer.enabled.load();  // one value for the whole block
  int16_t* tail = channel.overlapTail;

  double value[kBlockSize];
  Interpolate(channel, sourceOffset, produced + kHop, kHop, value + kHop);

  if (!equalize && carry.tailIsPlain) {
    // Without the equalizer both estimates of a sample are equal: the first
    // half converts to exactly what the tail holds.
    for (int k = 0; k < kHop; ++k) {
      out[produced + k] = static_cast<int16_t>(CeilDiv512(k * tail[k] + (kHop - 1 - k) * tail[k]));
      tail[k] = CeilAndClip(value[kHop + k]);
    }
  } else {
    if (carry.haveValues) {
      std::copy(carry.value, carry.value + kHop, value);
    } else {
      Interpolate(channel, sourceOffset, produced, kHop, value);
    }
    int16_t block[kBlockSize];
    if (equalize) {
      const EqualizerCurve& curve = Curve();
      const FftPlans& fft = Plans();
      double* work = &fft.work[0][0];  // real part first, then imaginary part
      for (int i = 0; i < kBlockSize; ++i) {
        work[2 * i] = value[i] / 32768.0;
        work[2 * i + 1] = 0.0;
      }
      fftw_execute_dft(fft.forward, fft.work, fft.work);
      for (int i = 0; i < 2 * kBlockSize; ++i) work[i] *= pair.spectrumGain[i];
      fftw_execute_dft(fft.inverse, fft.work, fft.work);
      const double scale = 1.0 / kBlockSize;
      for (int i = 0; i < kBlockSize; ++i) {
        const double s = std::clamp(work[2 * i] * scale * 32768.0, -kCeilLimit, kCeilLimit);  // real parts only
        block[i] = ClipSample(CeilToInt(s) * curve.preampGain);
      }
    } else {
      // value / 32768 * 32768 is value again: scaling by a power of two is exact.
      for (int i = 0; i < kBlockSize; ++i) block[i] = CeilAndClip(value[i]);
    }
    // Weights k/512 and (511 - k)/512.
    for (int k = 0; k < kHop; ++k) {
      out[produced + k] = static_cast<int16_t>(CeilDiv512(k * block[k] + (kHop - 1 - k) * tail[k]));
      tail[k] = block[kHop + k];
    }
  }

  std::copy(value + kHop, value + kBlockSize, carry.value);
  carry.haveValues = true;
  carry.tailIsPlain = !equalize;
}

// One pass over `added` samples already appended behind the pending ones.
// The output goes to out from outBase on; returns the count produced.
int RunPass(ResamplerPair& pair, ResamplerChannel& channel, int32_t added, double ratio, std::vector<int16_t>& out,
            size_t outBase) {
  const int32_t pending = channel.pendingCount + added;
  const int32_t usable = (pending * 8) / 10;  // four fifths of what is held
  const int32_t capacity = static_cast<int32_t>(usable * ratio);
  out.resize(outBase + static_cast<size_t>(std::max(capacity, 0)));

  int produced = 0;
  if (capacity > kBlockSize) {
    const int blockCount = (capacity - (kHop + 1)) / kHop;
    const double* sourceOffset = SourceOffsets(pair, ratio, blockCount * kHop + kHop);
    // The last position of the last block lies below usable, so idx + 1
    // stays inside the pending samples; checked once per block all the same.
    const int32_t lastReadable = channel.readPosition + pending - 1;
    BlockCarry carry;
    for (int blockIndex = 0; blockIndex < blockCount; ++blockIndex) {
      const double lastPos = channel.readPosition + sourceOffset[produced + kBlockSize - 1];
      if (static_cast<int32_t>(lastPos) + 1 > lastReadable) break;
      ProcessBlock(pair, channel, sourceOffset, produced, out.data() + outBase, carry);
      produced += kHop;
    }
  }

  const int32_t consumed = static_cast<int32_t>(std::ceil(produced / ratio));
  std::memmove(channel.samples.data(), channel.samples.data() + channel.readPosition,
               static_cast<size_t>(pending) * sizeof(int16_t));
  channel.readPosition = consumed;
  channel.pendingCount = pending - consumed;
  return produced;
}

}  // namespace

void SetUpResampler(const StreamInfo& info) {
  if (info.sampleRate == 0) RaiseError(kErrUnsupportedLayout);
  ResamplerPair& pair = Pair();
  const size_t capacity = static_cast<size_t>(info.sampleRate) * 4;
  for (int c = 1; c >= 0; --c) {
    ResamplerChannel& channel = pair.channel[c];
    channel.samples.assign(capacity, 0);
    channel.readPosition = info.sampleRate;
    channel.pendingCount = 0;
    std::fill(std::begin(channel.overlapTail), std::end(channel.overlapTail), int16_t{0});
  }
  Plans();
  pair.setUp = true;
  RebuildCurve(pair);
}

std::vector<int16_t> ResampleChannel(int channel, const uint8_t* data, uint32_t byteCount, const StreamInfo& info,
                                     int& outCount) {
  outCount = 0;
  ResamplerPair& pair = Pair();
  if (!pair.setUp || channel < 0 || channel > 1 || info.sampleRate == 0) return {};
  ResamplerChannel& state = pair.channel[channel];
  const bool eightBit = info.bitsPerSample == 8;
  const uint32_t bytesPerSample = eightBit ? 1 : 2;
  uint32_t remaining = byteCount / bytesPerSample;
  const double ratio = kOutputRate / info.sampleRate;
  const int32_t capacity = static_cast<int32_t>(state.samples.size());
  // The output count of a call is an int: a call that could make more (a
  // huge block at a very low claimed rate) is refused.
  if ((static_cast<double>(remaining) + state.pendingCount) * ratio + kBlockSize > INT32_MAX) {
    RaiseError(kErrUnsupportedLayout);
  }

  // A call that carries more than a pass may hold, or more than fits behind
  // the pending samples, is fed as several passes one after another. A full
  // buffer always yields output, so a pass that adds nothing frees room.
  std::vector<int16_t> out;
  int produced = 0;
  do {
    const uint32_t room = static_cast<uint32_t>(capacity - (state.readPosition + state.pendingCount));
    const uint32_t added = std::min({remaining, kMaxPassSamples, room});
    if (added > 0) AppendSamples(state, data, added, eightBit);
    data += static_cast<size_t>(added) * bytesPerSample;
    remaining -= added;
    produced += RunPass(pair, state, static_cast<int32_t>(added), ratio, out, static_cast<size_t>(produced));
  } while (remaining > 0);
  outCount = produced;
  return out;
}

uint32_t InterleaveChannels(platform::File* output, const int16_t* left, const int16_t* right, int count) {
  const size_t frames = count > 0 ? static_cast<size_t>(count) : 0;
  std::vector<uint8_t> bytes(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    const uint16_t l = static_cast<uint16_t>(left[i]);
    const uint16_t r = static_cast<uint16_t>(right[i]);
    bytes[4 * i] = static_cast<uint8_t>(l & 0xFF);
    bytes[4 * i + 1] = static_cast<uint8_t>(l >> 8);
    bytes[4 * i + 2] = static_cast<uint8_t>(r & 0xFF);
    bytes[4 * i + 3] = static_cast<uint8_t>(r >> 8);
  }
  HandToSink(output, bytes.data(), static_cast<uint32_t>(bytes.size()));
  return static_cast<uint32_t>(bytes.size());
}

uint32_t FlushResampler(platform::File* output, const StreamInfo& info) {
  // The channels are released on every path, also when the sink fails.
  struct ReleaseOnExit {
    ~ReleaseOnExit() { ReleaseResampler(); }
  } release;
  const ConversionState& state = State();
  if (!WritesFile(state.outputSink) || state.outputMode != OutputMode::ResampleForCD || !Pair().setUp) return 0;

  int leftCount = 0;
  const std::vector<int16_t> left = ResampleChannel(0, nullptr, 0, info, leftCount);
  if (info.channels == 1) return InterleaveChannels(output, left.data(), left.data(), leftCount);
  int rightCount = 0;
  const std::vector<int16_t> right = ResampleChannel(1, nullptr, 0, info, rightCount);
  // Both channels have been fed alike, so the counts agree.
  return InterleaveChannels(output, left.data(), right.data(), std::min(leftCount, rightCount));
}

void ReleaseResampler() {
  ResamplerPair& pair = Pair();
  for (ResamplerChannel& channel : pair.channel) std::vector<int16_t>().swap(channel.samples);
  std::vector<double>().swap(pair.sourceOffset);
  pair.offsetRatio = 0.0;
  pair.setUp = false;
}

ResamplerChannelView InspectResamplerChannel(int channel) {
  const ResamplerPair& pair = Pair();
  const ResamplerChannel& state = pair.channel[channel & 1];
  ResamplerChannelView view;
  view.setUp = pair.setUp;
  view.samples = state.samples;
  view.readPosition = state.readPosition;
  view.pendingCount = state.pendingCount;
  view.overlapTail.assign(std::begin(state.overlapTail), std::end(state.overlapTail));
  return view;
}

}  // namespace tonvert
