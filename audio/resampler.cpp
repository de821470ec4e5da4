#include "audio/resampler.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/equalizer_curve.h"
#include "audio/pass_unit.h"
#include "audio/resampler_pass.h"
#include "audio/vector_ops.h"
#include "core/error_code.h"

namespace tonvert {

struct ResamplerChannel;

namespace {

constexpr int kBlockSize = 1024;
constexpr int kHop = kResamplerHop;
constexpr int kSpectrumBins = kBlockSize / 2 + 1;  // a real signal's spectrum, bins 0 ... 512
constexpr double kOutputRate = 44100.0;
// The sample count of one pass is a signed 16-bit number.
constexpr uint32_t kMaxPassSamples = 32767;

}  // namespace

// The gains of the real-input spectrum, bins 0 ... 512. The equalizer
// multiplies the real part of bin k of the full spectrum by binGain[k] and
// the imaginary part by binGain[k] when it is below 1.0 (else by 1.0), and
// keeps only the real part of the inverse. For a real signal that real part
// is the inverse of the spectrum's Hermitian part, whose gains are the
// means of bins k and 1024 - k: half the transform is all it needs.
// Laid out like the spectrum: real part first, then imaginary part. A set
// is never changed once made: blocks still running keep the one they began with.
struct BlockGains {
  double spectrum[2 * kSpectrumBins];
  double preampGain;
};

struct ResamplerChannel {
  // Four seconds of source audio, samples[origin] on, in a buffer of twice
  // that: a pass moves the origin on instead of moving the samples down,
  // which it does only when they near the buffer's end.
  std::vector<int16_t> samples;
  int32_t origin = 0;
  int32_t capacity = 0;            // the four seconds
  int32_t readPosition = 0;        // first sample not yet consumed
  int32_t pendingCount = 0;        // samples held from readPosition on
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
  // t * sampleRate / 44100, see SourceOffsets. Room for the largest pass is
  // reserved at the set-up, so that it never moves under a running pass.
  std::vector<double> sourceOffset;
  uint32_t offsetRate = 0;
  std::shared_ptr<const BlockGains> gains;
  LiveEqualizer equalizer;
  EqualizerCurve curve = NeutralCurve();
};

namespace {

// One forward (real to spectrum) and one inverse (spectrum to real) 1024-point
// plan for the process, made on their own aligned arrays. The planner is not
// thread-safe; the function-local static makes them exactly once, whichever
// thread comes first. Each thread runs them on arrays of its own.
struct FftPlans {
  double* signal;          // kBlockSize real values
  fftw_complex* spectrum;  // kSpectrumBins bins
  fftw_plan forward;
  fftw_plan inverse;
};

// A thread's arrays for the plans, aligned as the planner's are.
struct FftScratch {
  double* signal = fftw_alloc_real(kBlockSize);
  fftw_complex* spectrum = fftw_alloc_complex(kSpectrumBins);
  ~FftScratch() {
    fftw_free(signal);
    fftw_free(spectrum);
  }
};

// nullptr when they could not be allocated.
FftScratch* ThreadScratch() {
  thread_local FftScratch scratch;
  return scratch.signal == nullptr || scratch.spectrum == nullptr ? nullptr : &scratch;
}

// RecomputeCurve, and the spectrum gains made from the new curve.
void RebuildCurve(ResamplerPair& pair) {
  RecomputeCurve(pair.equalizer, pair.curve);
  const EqualizerCurve& curve = pair.curve;
  auto gains = std::make_shared<BlockGains>();
  const auto imagPart = [&curve](int k) { return curve.binGain[k] < 1.0 ? curve.binGain[k] : 1.0; };
  for (int k = 0; k < kSpectrumBins; ++k) {
    const int mirror = (kBlockSize - k) % kBlockSize;
    gains->spectrum[2 * k] = (curve.binGain[k] + curve.binGain[mirror]) / 2.0;
    gains->spectrum[2 * k + 1] = (imagPart(k) + imagPart(mirror)) / 2.0;
  }
  gains->preampGain = curve.preampGain;
  pair.gains = std::move(gains);
}

// What one block is equalized with.
struct BlockCurve {
  bool equalize = false;
  const BlockGains* gains = nullptr;
};

// A pass reads the settings as it is planned, and keeps them for all its
// blocks: the curve is rebuilt first when a change has been flagged, and
// the enabled flag is read once.
void TakeCurve(ResamplerPair& pair, ResamplerPass& pass) {
  const LiveEqualizer& equalizer = pair.equalizer;
  if (equalizer.changed != nullptr && equalizer.changed->load()) RebuildCurve(pair);
  pass.equalize = equalizer.settings != nullptr && equalizer.settings->enabled.load();
  pass.gains = pair.gains;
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

// The channel's four seconds: index 0 is the origin.
int16_t* Held(ResamplerChannel& channel) { return channel.samples.data() + channel.origin; }
const int16_t* Held(const ResamplerChannel& channel) { return channel.samples.data() + channel.origin; }

// Every sample of a channel's call appended behind the pending ones: from
// data on, or one side (0 left, 1 right) of the stereo frames at data.
void AppendSamples(ResamplerChannel& channel, const uint8_t* data, uint32_t count, bool eightBit, int stride,
                   int side) {
  int16_t* dest = Held(channel) + channel.readPosition + channel.pendingCount;
  channel.sourceCount += count;
  if (eightBit) {
    // The byte is the high byte of the 16-bit sample.
    const uint8_t* byte = data + side;
    for (uint32_t i = 0; i < count; ++i) {
      dest[i] = static_cast<int16_t>(static_cast<int8_t>(byte[static_cast<size_t>(i) * stride]) * 256);
    }
  } else if (stride == 2) {
    SplitSide16(data, side, count, dest);
  } else {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The little-endian samples are this machine's own.
    std::memcpy(dest, data, size_t{count} * 2);
#else
    for (uint32_t i = 0; i < count; ++i) {
      dest[i] = static_cast<int16_t>(static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    }
#endif
  }
}

// The largest output position a pass or the final pass of a stream at this
// rate needs: four fifths of the four-second buffer's worth, or at the end
// the whole buffer's and the carried fraction's, and a block beyond.
size_t MostOffsets(uint32_t sampleRate) { return size_t{4} * 44100 + 44100 / sampleRate + 4 * kBlockSize; }

// t * sampleRate / 44100 for the output positions t of a pass, counted from
// the pass's first output. The quotients are the same in every pass; they
// are computed once per conversion, as far as the largest pass needs them.
const double* SourceOffsets(ResamplerPair& pair, uint32_t sampleRate, int32_t count) {
  if (pair.offsetRate != sampleRate) {
    pair.sourceOffset.clear();
    pair.sourceOffset.reserve(MostOffsets(sampleRate));
    pair.offsetRate = sampleRate;
  }
  // Planned passes may still run on the table: it must not move. (The room
  // reserved is more than a pass needs; nullptr is a pass refused.)
  if (static_cast<size_t>(count) > pair.sourceOffset.capacity()) return nullptr;
  for (int32_t t = static_cast<int32_t>(pair.sourceOffset.size()); t < count; ++t) {
    pair.sourceOffset.push_back(static_cast<double>(int64_t{t} * sampleRate) / kOutputRate);
  }
  return pair.sourceOffset.data();
}

// The samples a pass reads and where its first output lies among them:
// samples[0] is index `first` of the channel's buffer, and positions are
// counted in that buffer.
struct PassSource {
  const int16_t* samples;
  int32_t first;
  double base;  // readPosition plus the carried fraction
};

double BaseOf(const ResamplerChannel& channel) { return channel.readPosition + channel.fraction / kOutputRate; }

// The straight line through (idx, a) and (idx + 1, b) at the source
// position of output samples firstT ... firstT + count - 1.
void Interpolate(const PassSource& source, const double* sourceOffset, int firstT, int count, double* values) {
  const int16_t* samples = source.samples;
  const int32_t first = source.first;
  const double base = source.base;
  int i = 0;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Two positions a step, each operation the one the plain loop below does
  // on each of them, so the values are the same. a and b are neighbours: one
  // 32-bit load fetches both.
  const __m128d baseLanes = _mm_set1_pd(base);
  const __m128i one = _mm_set1_epi32(1);
  for (; i + 2 <= count; i += 2) {
    const __m128d pos = _mm_add_pd(baseLanes, _mm_loadu_pd(sourceOffset + firstT + i));
    const __m128i idx = _mm_cvttpd_epi32(pos);  // toward zero
    uint32_t pair0, pair1;
    std::memcpy(&pair0, samples + (_mm_cvtsi128_si32(idx) - first), sizeof pair0);
    std::memcpy(&pair1, samples + (_mm_cvtsi128_si32(_mm_shuffle_epi32(idx, 1)) - first), sizeof pair1);
    const __m128i pairs = _mm_set_epi32(0, 0, static_cast<int>(pair1), static_cast<int>(pair0));
    const __m128d a = _mm_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
    const __m128d b = _mm_cvtepi32_pd(_mm_srai_epi32(pairs, 16));
    const __m128d slope = _mm_sub_pd(b, a);
    const __m128d next = _mm_cvtepi32_pd(_mm_add_epi32(idx, one));
    _mm_storeu_pd(values + i, _mm_add_pd(_mm_sub_pd(b, _mm_mul_pd(next, slope)), _mm_mul_pd(slope, pos)));
  }
#endif
  for (; i < count; ++i) {
    const double pos = base + sourceOffset[firstT + i];
    const int32_t idx = static_cast<int32_t>(pos);
    const double a = samples[idx - first];
    const double b = samples[idx + 1 - first];
    const double slope = b - a;
    values[i] = (b - (idx + 1) * slope) + slope * pos;
  }
}

// What a block leaves to the next block of the same pass, whose first half
// lies at the same positions as its own second half.
struct BlockCarry {
  double value[kHop];  // the interpolated values of that second half
  bool haveValues = false;
  bool tailIsPlain = false;  // the tail holds them converted without the equalizer
};

// The equalized 16-bit block of 1024 interpolated values: the spectrum's
// gains, the real parts of the inverse, the ceiling, the preamp, the clip.
TONVERT_BLOCK_LOOPS void EqualizeBlock(const BlockGains& gains, const double* value, int16_t* block) {
  const FftPlans& fft = Plans();
  FftScratch& scratch = *ThreadScratch();  // there, or the pass was refused
  double* signal = scratch.signal;
  for (int i = 0; i < kBlockSize; ++i) signal[i] = value[i] / 32768.0;
  fftw_execute_dft_r2c(fft.forward, signal, scratch.spectrum);
  double* bins = &scratch.spectrum[0][0];  // real part first, then imaginary part
  for (int i = 0; i < 2 * kSpectrumBins; ++i) bins[i] *= gains.spectrum[i];
  fftw_execute_dft_c2r(fft.inverse, scratch.spectrum, signal);
  // Two loops, each of which the compiler vectorises: the bound that keeps
  // the ceiling within an int, then the ceiling, the preamp and the clip.
  const double scale = 1.0 / kBlockSize;
  for (int i = 0; i < kBlockSize; ++i) signal[i] = Clamp(signal[i] * scale * 32768.0, -kCeilLimit, kCeilLimit);
  const double preamp = gains.preampGain;
  for (int i = 0; i < kBlockSize; ++i) block[i] = ClipSample(CeilWhole(signal[i]) * preamp);
}

// Crossfades a block's first half with the tail (weights k/512 and
// (511 - k)/512) into out, which may be the half itself.
TONVERT_BLOCK_LOOPS void CrossfadeHalf(const int16_t* half, const int16_t* tail, int16_t* out) {
  int16_t faded[kHop];
  for (int k = 0; k < kHop; ++k) faded[k] = static_cast<int16_t>(CeilDiv512(k * half[k] + (kHop - 1 - k) * tail[k]));
  std::copy(faded, faded + kHop, out);
}

// The crossfaded first half into out; the second half is the new tail.
void CrossfadeBlock(const int16_t* block, int16_t* tail, int16_t* out) {
  CrossfadeHalf(block, tail, out);
  std::copy(block + kHop, block + kBlockSize, tail);
}

// The 16-bit samples of the 1024-sample block starting at output position
// `produced`, before the crossfade. `tail` holds the second half of the
// block before it.
TONVERT_BLOCK_LOOPS void ComputeBlock(const BlockCurve& curve, const PassSource& source, const double* sourceOffset,
                                      int produced, const int16_t* tail, BlockCarry& carry, int16_t* block) {
  double value[kBlockSize];
  Interpolate(source, sourceOffset, produced + kHop, kHop, value + kHop);

  if (!curve.equalize && carry.tailIsPlain) {
    // Without the equalizer both estimates of a sample are equal: the first
    // half converts to exactly what the tail holds.
    std::copy(tail, tail + kHop, block);
    for (int k = 0; k < kHop; ++k) block[kHop + k] = ClipSample(CeilWhole(value[kHop + k]));
  } else {
    if (carry.haveValues) {
      std::copy(carry.value, carry.value + kHop, value);
    } else {
      Interpolate(source, sourceOffset, produced, kHop, value);
    }
    if (curve.equalize) {
      EqualizeBlock(*curve.gains, value, block);
    } else {
      // value / 32768 * 32768 is value again: scaling by a power of two is exact.
      for (int i = 0; i < kBlockSize; ++i) block[i] = ClipSample(CeilWhole(value[i]));
    }
  }

  std::copy(value + kHop, value + kBlockSize, carry.value);
  carry.haveValues = true;
  carry.tailIsPlain = !curve.equalize;
}

// The blocks of a pass, each crossfaded with the one before into out, the
// last one's second half left in tail. The first block's first half goes to
// out as it is, to be crossfaded when the pass is joined.
void RunBlocks(const PassSource& source, const double* sourceOffset, int blockCount, const BlockCurve& curve,
               int16_t* out, int16_t* tail) {
  BlockCarry carry;
  for (int b = 0; b < blockCount; ++b) {
    int16_t block[kBlockSize];
    ComputeBlock(curve, source, sourceOffset, b * kHop, tail, carry, block);
    if (b == 0) {
      std::copy(block, block + kHop, out);
      std::copy(block + kHop, block + kBlockSize, tail);
    } else {
      CrossfadeBlock(block, tail, out + b * kHop);
    }
  }
}

// Moves the position on past `produced` outputs: the whole source samples
// passed are consumed, the rest of a sample is carried.
void Advance(ResamplerChannel& channel, int produced, uint32_t sampleRate) {
  const int64_t advance = channel.fraction + int64_t{produced} * sampleRate;
  const int32_t consumed = static_cast<int32_t>(advance / 44100);
  const int32_t pending = channel.pendingCount;
  // The held samples from readPosition on become index 0; they are moved
  // only when the four seconds behind the new origin would pass the
  // buffer's end. Where they lie changes no index, so no sample either.
  const int32_t origin = channel.origin + channel.readPosition;
  if (origin + channel.capacity <= static_cast<int32_t>(channel.samples.size())) {
    channel.origin = origin;
  } else {
    std::memmove(channel.samples.data(), channel.samples.data() + origin,
                 static_cast<size_t>(pending) * sizeof(int16_t));
    channel.origin = 0;
  }
  channel.readPosition = consumed;
  channel.pendingCount = pending - consumed;
  channel.fraction = static_cast<int32_t>(advance % 44100);
  channel.outputCount += produced;
}

// What a pass over `added` samples, already appended behind the pending
// ones, will do; the channel is not changed.
struct PassPlan {
  int32_t pending = 0;  // the samples held, the added ones with them
  int blockCount = 0;
  double base = 0;  // the first output's position in the channel's buffer
  const double* sourceOffset = nullptr;
  bool refused = false;  // more positions than the table may hold
};

PassPlan PlanOf(ResamplerPair& pair, const ResamplerChannel& channel, int32_t added, uint32_t sampleRate) {
  PassPlan plan;
  const double ratio = kOutputRate / sampleRate;
  plan.pending = channel.pendingCount + added;
  const int32_t usable = (plan.pending * 8) / 10;                 // four fifths of what is held
  const int32_t capacity = static_cast<int32_t>(usable * ratio);  // the outputs it may give
  plan.base = BaseOf(channel);
  if (capacity > kBlockSize) {
    const int blockCount = (capacity - (kHop + 1)) / kHop;
    plan.sourceOffset = SourceOffsets(pair, sampleRate, blockCount * kHop + kHop);
    if (plan.sourceOffset == nullptr) {
      plan.refused = true;
      return plan;
    }
    // The last position of the last block lies below usable plus the carried
    // fraction; where that is past the pending samples (a few samples held),
    // the block waits for the next call.
    const int32_t lastReadable = channel.readPosition + plan.pending - 1;
    while (plan.blockCount < blockCount) {
      const double lastPos = plan.base + plan.sourceOffset[plan.blockCount * kHop + kBlockSize - 1];
      if (static_cast<int32_t>(lastPos) + 1 > lastReadable) break;
      ++plan.blockCount;
    }
  }
  return plan;
}

// The end of a channel's stream: the blocks that take every output sample
// up to the source's end through the first half of a block, and so through
// the crossfade with the tail, read on past the last sample into zeros.
// Only the outputs before the end, ceil(sourceCount * 44100 / sampleRate)
// in all, are kept. The pass gets its samples and positions, not its curve.
void PlanFinish(ResamplerPair& pair, ResamplerChannel& channel, uint32_t sampleRate, ResamplerPass& pass) {
  pass.blockCount = 0;
  pass.keep = 0;
  const int64_t end = (channel.sourceCount * 44100 + sampleRate - 1) / sampleRate;
  // What is left is the pending samples' worth of output: at most four
  // seconds of source and the carried fraction, whatever the rate.
  const int64_t left = end - channel.outputCount;
  if (left <= 0) return;
  const int blockCount = static_cast<int>((left + kHop - 1) / kHop);
  pass.sourceOffset = SourceOffsets(pair, sampleRate, blockCount * kHop + kHop);
  if (pass.sourceOffset == nullptr) return;  // cannot be: the room is reserved for it
  const int32_t held = channel.readPosition + channel.pendingCount;
  pass.base = BaseOf(channel);
  const double lastPos = pass.base + pass.sourceOffset[blockCount * kHop + kHop - 1];
  pass.first = channel.readPosition;
  pass.source.assign(Held(channel) + channel.readPosition, Held(channel) + held);
  pass.source.resize(std::max<size_t>(pass.source.size(), static_cast<size_t>(lastPos) + 2 - pass.first), 0);
  pass.out.resize(static_cast<size_t>(blockCount) * kHop);
  pass.blockCount = blockCount;
  pass.keep = static_cast<int>(left);
  channel.outputCount = end;
}

PassSource SourceOf(const ResamplerPass& pass) { return {pass.source.data(), pass.first, pass.base}; }

}  // namespace

ErrorCode RunPass(ResamplerPass& pass) {
  if (ThreadScratch() == nullptr) return kErrOutOfMemory;
  // The output array is sized here, on the thread that fills it, and only
  // grows: the planning thread does not spend its time clearing it.
  const size_t outputs = static_cast<size_t>(pass.blockCount) * kHop;
  try {
    if (pass.out.size() < outputs) pass.out.resize(outputs);
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
  RunBlocks(SourceOf(pass), pass.sourceOffset, pass.blockCount, BlockCurve{pass.equalize, pass.gains.get()},
            pass.out.data(), pass.lastHalf);
  return kNoError;
}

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
    channel.samples.assign(2 * capacity, 0);
    channel.origin = 0;
    channel.capacity = static_cast<int32_t>(capacity);
    channel.readPosition = info.sampleRate;
    channel.pendingCount = 0;
    std::fill(std::begin(channel.overlapTail), std::end(channel.overlapTail), int16_t{0});
    channel.fraction = 0;
    channel.sourceCount = 0;
    channel.outputCount = 0;
  }
  pair.sourceOffset.clear();
  pair.offsetRate = 0;
  if (Plans().forward == nullptr || Plans().inverse == nullptr) return kErrOutOfMemory;
  pair.setUp = true;
  RebuildCurve(pair);
  return kNoError;
}

namespace {

// The output count of a call is an int: a call that could make more (a huge
// block at a very low claimed rate) is refused.
ErrorCode RefuseHugeCall(const ResamplerChannel& state, uint32_t samples, uint32_t sampleRate) {
  const double ratio = kOutputRate / sampleRate;
  if ((static_cast<double>(samples) + state.pendingCount) * ratio + kBlockSize > INT32_MAX) {
    return kErrUnsupportedLayout;
  }
  return kNoError;
}

// A call that carries more than a pass may hold, or more than fits behind
// the pending samples, is fed as several passes one after another. A full
// buffer always yields output, so a pass that adds nothing frees room.
uint32_t PassSamples(const ResamplerChannel& state, uint32_t remaining) {
  const uint32_t room = static_cast<uint32_t>(state.capacity - (state.readPosition + state.pendingCount));
  return std::min({remaining, kMaxPassSamples, room});
}

}  // namespace

ErrorCode Resampler::ResampleChannel(int channel, const uint8_t* data, uint32_t byteCount, const StreamInfo& info,
                                     std::vector<int16_t>& out, int& outCount) {
  outCount = 0;
  out.clear();
  if (!pair_->setUp || channel < 0 || channel > 1 || info.sampleRate == 0) return kNoError;
  const uint32_t bytesPerSample = info.bitsPerSample == 8 ? 1 : 2;
  uint32_t remaining = byteCount / bytesPerSample;
  if (const ErrorCode code = BeginCall(channel, remaining, info)) return code;
  ResamplerPass pass;
  do {
    uint32_t added = 0;
    if (const ErrorCode code = PlanPass(channel, data, 1, remaining, info, pass, added)) return code;
    if (const ErrorCode code = RunPass(pass)) return code;
    JoinPass(channel, pass);
    out.insert(out.end(), pass.out.begin(), pass.out.begin() + pass.keep);
    data += static_cast<size_t>(added) * bytesPerSample;
    remaining -= added;
  } while (remaining > 0);
  outCount = static_cast<int>(out.size());
  return kNoError;
}

ErrorCode Resampler::BeginCall(int channel, uint32_t samples, const StreamInfo& info) {
  const ResamplerPair& pair = *pair_;
  if (!pair.setUp || info.sampleRate == 0) return kErrUnsupportedLayout;
  return RefuseHugeCall(pair.channel[channel & 1], samples, info.sampleRate);
}

ErrorCode Resampler::PlanPass(int channel, const uint8_t* frames, int stride, uint32_t remaining,
                              const StreamInfo& info, ResamplerPass& pass, uint32_t& added) {
  ResamplerPair& pair = *pair_;
  ResamplerChannel& state = pair.channel[channel & 1];
  const bool eightBit = info.bitsPerSample == 8;
  added = PassSamples(state, remaining);
  if (added > 0) AppendSamples(state, frames, added, eightBit, stride, stride == 2 ? channel & 1 : 0);
  const PassPlan plan = PlanOf(pair, state, static_cast<int32_t>(added), info.sampleRate);
  if (plan.refused) return kErrUnsupportedLayout;
  pass.blockCount = plan.blockCount;
  pass.keep = plan.blockCount * kHop;
  if (plan.blockCount > 0) {
    TakeCurve(pair, pass);
    pass.first = state.readPosition;
    pass.base = plan.base;
    pass.sourceOffset = plan.sourceOffset;
    // The samples its blocks read, up to the last one the plan allows.
    pass.source.assign(Held(state) + state.readPosition, Held(state) + state.readPosition + plan.pending);
  }
  state.pendingCount = plan.pending;
  Advance(state, pass.keep, info.sampleRate);
  return kNoError;
}

void Resampler::PlanEnd(int channel, const StreamInfo& info, ResamplerPass& pass) {
  ResamplerPair& pair = *pair_;
  pass.blockCount = 0;
  pass.keep = 0;
  if (!pair.setUp || info.sampleRate == 0) return;
  PlanFinish(pair, pair.channel[channel & 1], info.sampleRate, pass);
  if (pass.blockCount > 0) TakeCurve(pair, pass);
}

void Resampler::JoinPass(int channel, ResamplerPass& pass) {
  if (pass.blockCount == 0) return;
  int16_t* tail = pair_->channel[channel & 1].overlapTail;
  CrossfadeHalf(pass.out.data(), tail, pass.out.data());
  std::copy(pass.lastHalf, pass.lastHalf + kHop, tail);
}

std::vector<uint8_t> InterleaveChannels(const int16_t* left, const int16_t* right, int count) {
  const size_t frames = count > 0 ? static_cast<size_t>(count) : 0;
  std::vector<uint8_t> bytes(frames * 4);
  InterleaveInto(left, right, frames, bytes.data());
  return bytes;
}

ErrorCode Resampler::Flush(const StreamInfo& info, std::vector<uint8_t>& out) {
  out.clear();
  CdPasses passes(info, *this);
  PassUnit unit;
  ErrorCode code = passes.PlanEnd(unit);
  if (code == kNoError) code = passes.RunAndJoin(unit, out);
  Release();  // on every path
  return code;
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
  if (!state.samples.empty()) view.samples.assign(Held(state), Held(state) + state.capacity);
  view.readPosition = state.readPosition;
  view.pendingCount = state.pendingCount;
  view.overlapTail.assign(std::begin(state.overlapTail), std::end(state.overlapTail));
  view.fraction = state.fraction;
  return view;
}

const EqualizerCurve& Resampler::Curve() const { return pair_->curve; }

}  // namespace tonvert
