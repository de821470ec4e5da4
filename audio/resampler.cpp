#include "audio/resampler.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "audio/equalizer_curve.h"
#include "core/error_code.h"

namespace tonvert {

struct ResamplerChannel;

namespace {

constexpr int kBlockSize = 1024;
constexpr int kHop = 512;
constexpr int kSpectrumBins = kBlockSize / 2 + 1;  // a real signal's spectrum, bins 0 ... 512
constexpr double kOutputRate = 44100.0;
// The sample count of one pass is a signed 16-bit number.
constexpr uint32_t kMaxPassSamples = 32767;

}  // namespace

struct ResamplerChannel {
  std::vector<int16_t> samples;  // four seconds of source audio
  int32_t readPosition = 0;      // first sample not yet consumed
  int32_t pendingCount = 0;      // samples held from readPosition on
  int16_t overlapTail[kHop] = {};  // second half of the last block
  // Output sample T of the job lies at source position T * sampleRate / 44100.
  // The next one's position past readPosition, in 44100ths of a source
  // sample, carried from call to call so that no call rounds it away.
  int32_t fraction = 0;
  int64_t sourceCount = 0;  // samples appended since the set-up
  int64_t outputCount = 0;  // samples produced since the set-up
};

struct ResamplerPair {
  ResamplerChannel channel[2];
  bool setUp = false;
  std::vector<double> sourceOffset;  // t * sampleRate / 44100, see SourceOffsets
  uint32_t offsetRate = 0;
  // The gains of the real-input spectrum, bins 0 ... 512. The equalizer
  // multiplies the real part of bin k of the full spectrum by binGain[k] and
  // the imaginary part by binGain[k] when it is below 1.0 (else by 1.0), and
  // keeps only the real part of the inverse. For a real signal that real part
  // is the inverse of the spectrum's Hermitian part, whose gains are the
  // means of bins k and 1024 - k: half the transform is all it needs.
  // Laid out like the spectrum: real part first, then imaginary part.
  double spectrumGain[2 * kSpectrumBins];
  LiveEqualizer equalizer;
  EqualizerCurve curve = NeutralCurve();
};

namespace {

// One forward (real to spectrum) and one inverse (spectrum to real) 1024-point
// plan for the process, on their own aligned arrays. The planner is not
// thread-safe; the function-local static makes them exactly once, whichever
// thread comes first. Only one conversion runs at a time, so the arrays are
// shared by its blocks.
struct FftPlans {
  double* signal;          // kBlockSize real values
  fftw_complex* spectrum;  // kSpectrumBins bins
  fftw_plan forward;
  fftw_plan inverse;
};

// RecomputeCurve, and the spectrum gains made from the new curve.
void RebuildCurve(ResamplerPair& pair) {
  RecomputeCurve(pair.equalizer, pair.curve);
  const EqualizerCurve& curve = pair.curve;
  const auto imagPart = [&curve](int k) { return curve.binGain[k] < 1.0 ? curve.binGain[k] : 1.0; };
  for (int k = 0; k < kSpectrumBins; ++k) {
    const int mirror = (kBlockSize - k) % kBlockSize;
    pair.spectrumGain[2 * k] = (curve.binGain[k] + curve.binGain[mirror]) / 2.0;
    pair.spectrumGain[2 * k + 1] = (imagPart(k) + imagPart(mirror)) / 2.0;
  }
}

const FftPlans& Plans() {
  static const FftPlans plans = [] {
    FftPlans made{};
    made.signal = fftw_alloc_real(kBlockSize);
    made.spectrum = fftw_alloc_complex(kSpectrumBins);
    if (made.signal == nullptr || made.spectrum == nullptr) return made;  // no plans: SetUp refuses
    // FFTW_ESTIMATE: the planner measures nothing, so it picks the same plan
    // on every run and the equalized output is reproducible.
    made.forward = fftw_plan_dft_r2c_1d(kBlockSize, made.signal, made.spectrum, FFTW_ESTIMATE);
    made.inverse = fftw_plan_dft_c2r_1d(kBlockSize, made.spectrum, made.signal, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    return made;
  }();
  return plans;
}

// The block loops are built twice on x86-64, for AVX2 and for the baseline,
// and the processor picks at load time. Element-wise arithmetic gives the
// same result in lanes of any width, and no contraction is allowed, so both
// builds give the same samples.
// Sanitizer builds keep one build of them: the load-time choice runs before
// the sanitizers are ready.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TONVERT_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TONVERT_SANITIZED 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(TONVERT_SANITIZED)
#define TONVERT_BLOCK_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define TONVERT_BLOCK_LOOPS
#endif

// ⌈value / 512⌉ for a whole number of either sign.
inline int CeilDiv512(int value) { return -((-value) >> 9); }

// ⌈v⌉ for |v| below 2^31, as a double. The comparison selects a number
// rather than a sum, so that the compiler may compute it for every lane.
inline double CeilWhole(double v) {
  const double t = static_cast<double>(static_cast<int>(v));  // toward zero
  return t + (t < v ? 1.0 : 0.0);
}

inline double Clamp(double v, double low, double high) {
  v = v < low ? low : v;
  return v > high ? high : v;
}

// The sample of a whole number: -32767 ... 32767 (not -32768), truncated
// toward zero.
inline int16_t ClipSample(double s) { return static_cast<int16_t>(static_cast<int>(Clamp(s, -32767.0, 32767.0))); }

// Beyond this an equalized sample clips whatever the preamp (its lowest gain
// is e^-4), so larger values may be held at it before the ceiling.
constexpr double kCeilLimit = 1073741824.0;  // 2^30

void AppendSamples(ResamplerChannel& channel, const uint8_t* data, uint32_t count, bool eightBit) {
  int16_t* dest = channel.samples.data() + channel.readPosition + channel.pendingCount;
  channel.sourceCount += count;
  if (eightBit) {
    // The byte is the high byte of the 16-bit sample.
    for (uint32_t i = 0; i < count; ++i) dest[i] = static_cast<int16_t>(static_cast<int8_t>(data[i]) * 256);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      dest[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    }
  }
}

// t * sampleRate / 44100 for the output positions t of a pass, counted from
// the pass's first output. The quotients are the same in every pass; they
// are computed once per conversion, as far as the largest pass needs them.
const double* SourceOffsets(ResamplerPair& pair, uint32_t sampleRate, int32_t count) {
  if (pair.offsetRate != sampleRate) {
    pair.sourceOffset.clear();
    pair.offsetRate = sampleRate;
  }
  for (int32_t t = static_cast<int32_t>(pair.sourceOffset.size()); t < count; ++t) {
    pair.sourceOffset.push_back(static_cast<double>(int64_t{t} * sampleRate) / kOutputRate);
  }
  return pair.sourceOffset.data();
}

// The samples a pass reads and where its first output lies among them.
struct PassSource {
  const int16_t* samples;
  double base;  // readPosition plus the carried fraction
};

PassSource SourceOf(const ResamplerChannel& channel, const int16_t* samples) {
  return {samples, channel.readPosition + channel.fraction / kOutputRate};
}

// The straight line through (idx, a) and (idx + 1, b) at the source
// position of output samples firstT ... firstT + count - 1.
void Interpolate(const PassSource& source, const double* sourceOffset, int firstT, int count, double* values) {
  const int16_t* samples = source.samples;
  const double base = source.base;
  for (int i = 0; i < count; ++i) {
    const double pos = base + sourceOffset[firstT + i];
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

// The equalized 16-bit block of 1024 interpolated values: the spectrum's
// gains, the real parts of the inverse, the ceiling, the preamp, the clip.
TONVERT_BLOCK_LOOPS void EqualizeBlock(const ResamplerPair& pair, const double* value, int16_t* block) {
  const FftPlans& fft = Plans();
  double* signal = fft.signal;
  for (int i = 0; i < kBlockSize; ++i) signal[i] = value[i] / 32768.0;
  fftw_execute(fft.forward);
  double* bins = &fft.spectrum[0][0];  // real part first, then imaginary part
  for (int i = 0; i < 2 * kSpectrumBins; ++i) bins[i] *= pair.spectrumGain[i];
  fftw_execute(fft.inverse);
  // Two loops, each of which the compiler vectorises: the bound that keeps
  // the ceiling within an int, then the ceiling, the preamp and the clip.
  const double scale = 1.0 / kBlockSize;
  for (int i = 0; i < kBlockSize; ++i) signal[i] = Clamp(signal[i] * scale * 32768.0, -kCeilLimit, kCeilLimit);
  const double preamp = pair.curve.preampGain;
  for (int i = 0; i < kBlockSize; ++i) block[i] = ClipSample(CeilWhole(signal[i]) * preamp);
}

// Crossfades the block's first half with the tail (weights k/512 and
// (511 - k)/512) into out, and keeps its second half as the new tail.
TONVERT_BLOCK_LOOPS void CrossfadeBlock(const int16_t* block, int16_t* tail, int16_t* out) {
  int16_t faded[kHop];
  for (int k = 0; k < kHop; ++k) faded[k] = static_cast<int16_t>(CeilDiv512(k * block[k] + (kHop - 1 - k) * tail[k]));
  std::copy(faded, faded + kHop, out);
  std::copy(block + kHop, block + kBlockSize, tail);
}

// One 1024-sample block starting at output position `produced`: writes the
// crossfaded first half to out[produced ...] and keeps the second half in
// overlapTail.
TONVERT_BLOCK_LOOPS void ProcessBlock(ResamplerPair& pair, ResamplerChannel& channel, const PassSource& source,
                                      const double* sourceOffset, int produced, int16_t* out, BlockCarry& carry) {
  const LiveEqualizer& equalizer = pair.equalizer;
  if (equalizer.changed != nullptr && equalizer.changed->load()) RebuildCurve(pair);
  // One value for the whole block.
  const bool equalize = equalizer.settings != nullptr && equalizer.settings->enabled.load();
  int16_t* tail = channel.overlapTail;

  double value[kBlockSize];
  Interpolate(source, sourceOffset, produced + kHop, kHop, value + kHop);

  if (!equalize && carry.tailIsPlain) {
    // Without the equalizer both estimates of a sample are equal: the first
    // half converts to exactly what the tail holds.
    int16_t block[kBlockSize];
    std::copy(tail, tail + kHop, block);
    for (int k = 0; k < kHop; ++k) block[kHop + k] = ClipSample(CeilWhole(value[kHop + k]));
    CrossfadeBlock(block, tail, out + produced);
  } else {
    if (carry.haveValues) {
      std::copy(carry.value, carry.value + kHop, value);
    } else {
      Interpolate(source, sourceOffset, produced, kHop, value);
    }
    int16_t block[kBlockSize];
    if (equalize) {
      EqualizeBlock(pair, value, block);
    } else {
      // value / 32768 * 32768 is value again: scaling by a power of two is exact.
      for (int i = 0; i < kBlockSize; ++i) block[i] = ClipSample(CeilWhole(value[i]));
    }
    CrossfadeBlock(block, tail, out + produced);
  }

  std::copy(value + kHop, value + kBlockSize, carry.value);
  carry.haveValues = true;
  carry.tailIsPlain = !equalize;
}

// Moves the position on past `produced` outputs: the whole source samples
// passed are consumed, the rest of a sample is carried.
void Advance(ResamplerChannel& channel, int produced, uint32_t sampleRate) {
  const int64_t advance = channel.fraction + int64_t{produced} * sampleRate;
  const int32_t consumed = static_cast<int32_t>(advance / 44100);
  const int32_t pending = channel.pendingCount;
  std::memmove(channel.samples.data(), channel.samples.data() + channel.readPosition,
               static_cast<size_t>(pending) * sizeof(int16_t));
  channel.readPosition = consumed;
  channel.pendingCount = pending - consumed;
  channel.fraction = static_cast<int32_t>(advance % 44100);
  channel.outputCount += produced;
}

// One pass over `added` samples already appended behind the pending ones.
// The output goes to out from outBase on; returns the count produced.
int RunPass(ResamplerPair& pair, ResamplerChannel& channel, int32_t added, uint32_t sampleRate,
            std::vector<int16_t>& out, size_t outBase) {
  const double ratio = kOutputRate / sampleRate;
  const int32_t pending = channel.pendingCount + added;
  const int32_t usable = (pending * 8) / 10;  // four fifths of what is held
  const int32_t capacity = static_cast<int32_t>(usable * ratio);
  out.resize(outBase + static_cast<size_t>(std::max(capacity, 0)));

  int produced = 0;
  if (capacity > kBlockSize) {
    const int blockCount = (capacity - (kHop + 1)) / kHop;
    const double* sourceOffset = SourceOffsets(pair, sampleRate, blockCount * kHop + kHop);
    const PassSource source = SourceOf(channel, channel.samples.data());
    // The last position of the last block lies below usable plus the carried
    // fraction; where that is past the pending samples (a few samples held),
    // the block waits for the next call.
    const int32_t lastReadable = channel.readPosition + pending - 1;
    BlockCarry carry;
    for (int blockIndex = 0; blockIndex < blockCount; ++blockIndex) {
      const double lastPos = source.base + sourceOffset[produced + kBlockSize - 1];
      if (static_cast<int32_t>(lastPos) + 1 > lastReadable) break;
      ProcessBlock(pair, channel, source, sourceOffset, produced, out.data() + outBase, carry);
      produced += kHop;
    }
  }

  channel.pendingCount = pending;
  Advance(channel, produced, sampleRate);
  return produced;
}

// The end of a channel's stream: the blocks that take every output sample
// up to the source's end through the first half of a block, and so through
// the crossfade with the tail, read on past the last sample into zeros.
// Only the outputs before the end, ceil(sourceCount * 44100 / sampleRate)
// in all, are kept.
std::vector<int16_t> FinishChannel(ResamplerPair& pair, ResamplerChannel& channel, uint32_t sampleRate,
                                   int& outCount) {
  outCount = 0;
  const int64_t end = (channel.sourceCount * 44100 + sampleRate - 1) / sampleRate;
  // What is left is the pending samples' worth of output: at most four
  // seconds of source and the carried fraction, whatever the rate.
  const int64_t left = end - channel.outputCount;
  if (left <= 0) return {};
  const int blockCount = static_cast<int>((left + kHop - 1) / kHop);
  const double* sourceOffset = SourceOffsets(pair, sampleRate, blockCount * kHop + kHop);
  const int32_t held = channel.readPosition + channel.pendingCount;
  const double lastPos = channel.readPosition + channel.fraction / kOutputRate + sourceOffset[blockCount * kHop + kHop - 1];
  std::vector<int16_t> padded(channel.samples.begin(), channel.samples.begin() + held);
  padded.resize(std::max<size_t>(padded.size(), static_cast<size_t>(lastPos) + 2), 0);

  std::vector<int16_t> out(static_cast<size_t>(blockCount) * kHop);
  const PassSource source = SourceOf(channel, padded.data());
  BlockCarry carry;
  for (int blockIndex = 0; blockIndex < blockCount; ++blockIndex) {
    ProcessBlock(pair, channel, source, sourceOffset, blockIndex * kHop, out.data(), carry);
  }
  channel.outputCount = end;
  outCount = static_cast<int>(left);
  out.resize(static_cast<size_t>(left));
  return out;
}

}  // namespace

Resampler::Resampler(LiveEqualizer equalizer) : pair_(std::make_unique<ResamplerPair>()) {
  pair_->equalizer = equalizer;
}

Resampler::~Resampler() = default;

ErrorCode Resampler::SetUp(const StreamInfo& info) {
  if (info.sampleRate == 0) return kErrUnsupportedLayout;
  ResamplerPair& pair = *pair_;
  const size_t capacity = static_cast<size_t>(info.sampleRate) * 4;
  for (int c = 1; c >= 0; --c) {
    ResamplerChannel& channel = pair.channel[c];
    channel.samples.assign(capacity, 0);
    channel.readPosition = info.sampleRate;
    channel.pendingCount = 0;
    std::fill(std::begin(channel.overlapTail), std::end(channel.overlapTail), int16_t{0});
    channel.fraction = 0;
    channel.sourceCount = 0;
    channel.outputCount = 0;
  }
  if (Plans().forward == nullptr || Plans().inverse == nullptr) return kErrOutOfMemory;
  pair.setUp = true;
  RebuildCurve(pair);
  return kNoError;
}

ErrorCode Resampler::ResampleChannel(int channel, const uint8_t* data, uint32_t byteCount, const StreamInfo& info,
                                     std::vector<int16_t>& out, int& outCount) {
  outCount = 0;
  out.clear();
  ResamplerPair& pair = *pair_;
  if (!pair.setUp || channel < 0 || channel > 1 || info.sampleRate == 0) return kNoError;
  ResamplerChannel& state = pair.channel[channel];
  const bool eightBit = info.bitsPerSample == 8;
  const uint32_t bytesPerSample = eightBit ? 1 : 2;
  uint32_t remaining = byteCount / bytesPerSample;
  const double ratio = kOutputRate / info.sampleRate;
  const int32_t capacity = static_cast<int32_t>(state.samples.size());
  // The output count of a call is an int: a call that could make more (a
  // huge block at a very low claimed rate) is refused.
  if ((static_cast<double>(remaining) + state.pendingCount) * ratio + kBlockSize > INT32_MAX) {
    return kErrUnsupportedLayout;
  }

  // A call that carries more than a pass may hold, or more than fits behind
  // the pending samples, is fed as several passes one after another. A full
  // buffer always yields output, so a pass that adds nothing frees room.
  int produced = 0;
  do {
    const uint32_t room = static_cast<uint32_t>(capacity - (state.readPosition + state.pendingCount));
    const uint32_t added = std::min({remaining, kMaxPassSamples, room});
    if (added > 0) AppendSamples(state, data, added, eightBit);
    data += static_cast<size_t>(added) * bytesPerSample;
    remaining -= added;
    produced += RunPass(pair, state, static_cast<int32_t>(added), info.sampleRate, out, static_cast<size_t>(produced));
  } while (remaining > 0);
  outCount = produced;
  return kNoError;
}

std::vector<uint8_t> InterleaveChannels(const int16_t* left, const int16_t* right, int count) {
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
  return bytes;
}

std::vector<uint8_t> Resampler::Flush(const StreamInfo& info) {
  // The channels are released on every path.
  struct ReleaseOnExit {
    Resampler* resampler;
    ~ReleaseOnExit() { resampler->Release(); }
  } release{this};
  ResamplerPair& pair = *pair_;
  if (!pair.setUp || info.sampleRate == 0) return {};

  int leftCount = 0;
  const std::vector<int16_t> left = FinishChannel(pair, pair.channel[0], info.sampleRate, leftCount);
  if (info.channels == 1) return InterleaveChannels(left.data(), left.data(), leftCount);
  int rightCount = 0;
  const std::vector<int16_t> right = FinishChannel(pair, pair.channel[1], info.sampleRate, rightCount);
  // Both channels have been fed alike, so the counts agree.
  return InterleaveChannels(left.data(), right.data(), std::min(leftCount, rightCount));
}

void Resampler::Release() {
  ResamplerPair& pair = *pair_;
  for (ResamplerChannel& channel : pair.channel) std::vector<int16_t>().swap(channel.samples);
  std::vector<double>().swap(pair.sourceOffset);
  pair.offsetRate = 0;
  pair.setUp = false;
}

ResamplerChannelView Resampler::Inspect(int channel) const {
  const ResamplerPair& pair = *pair_;
  const ResamplerChannel& state = pair.channel[channel & 1];
  ResamplerChannelView view;
  view.setUp = pair.setUp;
  view.samples = state.samples;
  view.readPosition = state.readPosition;
  view.pendingCount = state.pendingCount;
  view.overlapTail.assign(std::begin(state.overlapTail), std::end(state.overlapTail));
  view.fraction = state.fraction;
  return view;
}

const EqualizerCurve& Resampler::Curve() const { return pair_->curve; }

}  // namespace tonvert
