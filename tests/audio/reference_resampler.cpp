/*
 * Converts one channel of 16-bit samples to 44100 Hz along straight lines between source samples,
 * in blocks of 1024 outputs that overlap by half. Call queues its input behind the pending
 * samples, runs the blocks these can cover, and carries the unread samples, the fraction of a
 * sample and the last half block over to the next call. Finish runs the same blocks over appended
 * zeros up to the source's end. An enabled curve sends each block through a forward transform, the
 * bin gains and an inverse transform.
 */
#include "tests/audio/reference_resampler.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <stdexcept>

namespace tonvert::test {
namespace {

using Complex = std::complex<double>;

// X[k] = sum x[n] e^(sign 2 pi i k n / 1024); no scaling.
std::vector<Complex> Dft(const std::vector<Complex>& x, int sign) {
  static const std::vector<Complex> turn = [] {
    const double pi = std::acos(-1.0);
    std::vector<Complex> table(1024);
    for (int m = 0; m < 1024; ++m) table[m] = Complex(std::cos(2.0 * pi * m / 1024.0), std::sin(2.0 * pi * m / 1024.0));
    return table;
  }();
  std::vector<Complex> X(1024);
  for (int k = 0; k < 1024; ++k) {
    Complex sum = 0;
    for (int n = 0; n < 1024; ++n) {
      // The factor repeats every 1024 steps, so the product wraps into the table; at most 1023 *
      // 1023, it fits an int.
      const Complex w = turn[(k * n) % 1024];
      sum += x[n] * (sign > 0 ? w : std::conj(w));
    }
    X[k] = sum;
  }
  return X;
}

}  // namespace

ReferenceCurve::ReferenceCurve() {
  for (double& g : binGain) g = 1.0;
}

// Position 100 gives e^2, about 7.39, and position 0 gives e^-4, about 0.018.
double ReferenceGain(int position) {
  const double x = (position - 50) * 0.02;
  if (x == 0) return 1.0;
  return x > 0 ? std::exp(2 * x) : std::exp(4 * x);
}

ReferenceCurve ReferenceCurveFor(int preamp, const int bands[10], bool enabled) {
  // Band frequencies from 60 Hz up, with the two outer edges.
  const int hz[12] = {0, 60, 100, 175, 250, 500, 1000, 2000, 4000, 8000, 16000, 44056};
  int position[12];
  position[0] = bands[0];
  for (int b = 0; b < 10; ++b) position[b + 1] = bands[b];
  position[11] = bands[9];
  ReferenceCurve curve;
  curve.enabled = enabled;
  curve.preampGain = ReferenceGain(preamp);
  // Segments from the top down, each a straight line between its end bins.
  for (int s = 10; s >= 0; --s) {
    // Rounding up keeps the end bins of every segment apart, so the slope never divides by zero:
    // 175 Hz gives 4.06 and bin 5, 250 Hz gives 5.8 and bin 6. The top edge gives bin 1023, the
    // last of the array.
    const int lo = static_cast<int>(std::ceil(hz[s] * 1024 * (1.0 / 44100)));
    const int hi = static_cast<int>(std::ceil(hz[s + 1] * 1024 * (1.0 / 44100)));
    const double gLo = ReferenceGain(position[s]);
    const double gHi = ReferenceGain(position[s + 1]);
    const double slope = (gLo - gHi) / (lo - hi);
    const double intercept = gLo - lo * slope;
    for (int i = lo; i <= hi; ++i) curve.binGain[i] = intercept + slope * i;
  }
  return curve;
}

ReferenceResampler::ReferenceResampler(int sampleRate)
    : sampleRate_(sampleRate), samples_(4 * sampleRate, 0), readPosition_(sampleRate), tail_(512, 0) {}

void ReferenceResampler::Block(int produced, std::vector<int16_t>& output, const ReferenceCurve& curve, int readable) {
  std::vector<Complex> work(1024, 0.0);
  for (int i = 0; i < 1024; ++i) {
    const long long t = produced + i;
    const double pos = (readPosition_ + fraction_ / 44100.0) + static_cast<double>(t * sampleRate_) / 44100.0;
    const int idx = static_cast<int>(pos);
    if (idx + 1 >= readable) throw std::logic_error("read past the pending samples");
    const double a = samples_[idx];
    const double b = samples_[idx + 1];
    const double slope = b - a;
    const double value = (b - (idx + 1) * slope) + slope * pos;
    work[i] = Complex(value * std::pow(2.0, -15), 0.0);
  }
  if (curve.enabled) {
    std::vector<Complex> X = Dft(work, -1);
    for (int k = 0; k < 1024; ++k) {
      const double g = curve.binGain[k];
      X[k] = Complex(X[k].real() * g, g < 1.0 ? X[k].imag() * g : X[k].imag());
    }
    work = Dft(X, +1);
    for (Complex& w : work) w /= 1024.0;
  }
  for (int i = 0; i < 1024; ++i) {
    // Rounds up before the preamp and truncates after it; swapping the two changes results by
    // whole steps.
    double s = std::ceil(work[i].real() * 32768);
    if (curve.enabled) s *= curve.preampGain;
    int sample;
    if (s > 32767) {
      sample = 32767;
    } else if (s < -32767) {
      sample = -32767;
    } else {
      sample = static_cast<int>(std::trunc(s));
    }
    output[produced + i] = static_cast<int16_t>(sample);
  }
  for (int k = 0; k < 512; ++k) {
    // The weights add up to 511, not 512, so a steady 1000 comes out as ceil(998.05) = 999. The
    // first block fades in because its tail is zero.
    output[produced + k] = static_cast<int16_t>(std::ceil((k * output[produced + k] + (511.0 - k) * tail_[k]) / 512.0));
    tail_[k] = output[produced + 512 + k];
  }
}

std::vector<int16_t> ReferenceResampler::Call(const std::vector<int16_t>& input, const ReferenceCurve& curve) {
  const int n = static_cast<int>(input.size());
  if (n > 32767 || readPosition_ + pendingCount_ + n > 4 * sampleRate_) throw std::logic_error("call too big");
  for (int i = 0; i < n; ++i) samples_[readPosition_ + pendingCount_ + i] = input[i];
  sourceCount_ += n;

  const int pending = pendingCount_ + n;
  const int usable = pending * 8 / 10;
  const double ratio = 44100.0 / sampleRate_;
  const int capacity = static_cast<int>(usable * ratio);
  std::vector<int16_t> output(capacity > 0 ? capacity : 0, 0);

  int produced = 0;
  if (capacity > 1024) {
    // Leaves room for the last block's full 1024 outputs: capacity 1025 gives one block, 1537
    // gives two.
    const int blockCount = (capacity - 513) / 512;
    for (int block = 0; block < blockCount; ++block) {
      // A block that would read past the pending samples waits for more.
      const long long last = produced + 1023;
      const double lastPos = (readPosition_ + fraction_ / 44100.0) + static_cast<double>(last * sampleRate_) / 44100.0;
      // Matters at very low rates: at 5 Hz with one sample a call, the third call has capacity for
      // 33 blocks but stops after 17, as the next would read a fourth sample.
      if (static_cast<int>(lastPos) + 1 >= readPosition_ + pending) break;
      Block(produced, output, curve, readPosition_ + pending);
      produced += 512;
    }
  }

  // The whole source samples passed are consumed; the rest is carried.
  const long long advance = fraction_ + static_cast<long long>(produced) * sampleRate_;
  const int consumed = static_cast<int>(advance / 44100);
  // Must run before readPosition_ changes. The consumed samples move to the front too, which is
  // why reading resumes at `consumed` and not at 0.
  std::memmove(samples_.data(), samples_.data() + readPosition_, pending * sizeof(int16_t));
  readPosition_ = consumed;
  pendingCount_ = pending - consumed;
  fraction_ = static_cast<int>(advance % 44100);
  outputCount_ += produced;
  output.resize(produced);
  return output;
}

std::vector<int16_t> ReferenceResampler::Finish(const ReferenceCurve& curve) {
  const long long end = (sourceCount_ * 44100 + sampleRate_ - 1) / sampleRate_;
  const long long left = end - outputCount_;
  if (left <= 0) return {};
  const int blockCount = static_cast<int>((left + 511) / 512);
  // Zeros past the end, as far as the last block reads.
  samples_.resize(readPosition_ + pendingCount_);
  // The buffer was first cut to the pending samples, because older ones left behind them would
  // otherwise be read in place of silence.
  samples_.resize(samples_.size() + 2 + static_cast<size_t>(std::ceil((blockCount + 1) * 512.0 * sampleRate_ / 44100)),
                  0);
  // The last block writes 512 outputs beyond its finished half.
  std::vector<int16_t> output(blockCount * 512 + 512, 0);
  for (int block = 0; block < blockCount; ++block) Block(block * 512, output, curve, static_cast<int>(samples_.size()));
  outputCount_ = end;
  output.resize(left);
  return output;
}

}  // namespace tonvert::test
