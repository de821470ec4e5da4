#pragma once
// A plain model of the resampler and equalizer, written step by step from
// the arithmetic they follow, used as the oracle of the resampler tests. It
// computes every block in full into a full-length output array, and its
// equalizer uses a direct DFT, so that it shares no code with the production
// path.

#include <cstdint>
#include <vector>

namespace tonvert::test {

struct ReferenceCurve {
  bool enabled = false;
  double binGain[1024];
  double preampGain = 1.0;
  ReferenceCurve();
};

class ReferenceResampler {
 public:
  explicit ReferenceResampler(int sampleRate);
  // One call: at most 32767 samples that fit into the four-second buffer.
  // Returns the produced samples; `curve` is used for every block of the call.
  std::vector<int16_t> Call(const std::vector<int16_t>& input, const ReferenceCurve& curve);
  // The end of the stream: every output sample before the source's end that
  // no call has produced yet, the source read on past its end as zeros.
  std::vector<int16_t> Finish(const ReferenceCurve& curve);

  int readPosition() const { return readPosition_; }
  int pendingCount() const { return pendingCount_; }
  int fraction() const { return fraction_; }

 private:
  // The block whose first output is output[produced], reading samples below
  // `readable` only.
  void Block(int produced, std::vector<int16_t>& output, const ReferenceCurve& curve, int readable);

  int sampleRate_;
  std::vector<int16_t> samples_;
  int readPosition_;
  int pendingCount_ = 0;
  // Output sample T lies at source position T * sampleRate / 44100: the
  // next output lies fraction_ / 44100 of a sample past readPosition_.
  int fraction_ = 0;
  long long sourceCount_ = 0;
  long long outputCount_ = 0;
  std::vector<int16_t> tail_;
};

// The curve from slider positions: preamp, the ten bands from 60 Hz up.
ReferenceCurve ReferenceCurveFor(int preamp, const int bands[10], bool enabled);

// e^(2x) or e^(4x), x = (position - 50) * 0.02.
double ReferenceGain(int position);

}  // namespace tonvert::test
