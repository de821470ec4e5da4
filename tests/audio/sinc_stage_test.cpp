// The sinc road to 44100 Hz: no images of the source's spectrum, a flat
// band, the exact length, aligned with the source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/audio/cd_road.h"

namespace tonvert::test {
namespace {

constexpr uint32_t kRates[] = {8000, 11025, 22050, 32000, 48000};

// The top of what a source at `rate` can hold at 44100 Hz.
double BandTop(uint32_t rate) { return std::min(rate / 2.0, 22050.0); }

std::vector<int16_t> Mix(const std::vector<std::vector<int16_t>>& parts) {
  std::vector<int16_t> mixed(parts[0].size(), 0);
  for (const auto& part : parts) {
    for (size_t n = 0; n < mixed.size(); ++n) mixed[n] = static_cast<int16_t>(mixed[n] + part[n]);
  }
  return mixed;
}

// A tone in the band, and for a source above 44100 Hz one as loud above the
// output's band: above the source's band (for that source, in the top tenth
// of the output's band, where the second tone would fold) nothing comes
// within 90 dB of the tone (the linear road leaves images 49 dB down).
TEST(SincRoad, NoImageOrAliasWithin90DecibelsOfATone) {
  for (uint32_t rate : kRates) {
    SCOPED_TRACE(rate);
    const double tone = 0.3 * rate + 7.3;
    std::vector<std::vector<int16_t>> parts = {Tone(tone, 12000, rate, 3.0)};
    if (rate > 44100) parts.push_back(Tone(0.49 * rate, 12000, rate, 3.0));
    const std::vector<double> out = ResampleToCd(CdSource(rate, 1), Mix(parts), ResamplerKind::Sinc, nullptr);
    constexpr size_t kCount = 65536;
    ASSERT_GE(out.size(), 16384 + kCount);
    const std::vector<double> spectrum = Spectrum(out, 16384, kCount);
    const double binHz = 44100.0 / kCount;
    const auto toneBin = static_cast<size_t>(std::lround(tone / binHz));
    const double above = rate < 44100 ? rate / 2.0 : 0.9 * 22050;
    double peak = 0;
    double largestElse = 0;
    size_t largestAt = 0;
    for (size_t k = 1; k < spectrum.size(); ++k) {
      if (k + 8 >= toneBin && k <= toneBin + 8) peak = std::max(peak, spectrum[k]);
      if (k * binHz > above && spectrum[k] > largestElse) {
        largestElse = spectrum[k];
        largestAt = k;
      }
    }
    EXPECT_GT(peak, 12000 * 0.9);  // the window's scalloping takes up to 0.8 dB
    EXPECT_LE(Decibels(largestElse / peak), -90.0) << "at " << largestAt * binHz << " Hz";
  }
}

// Tones up to 0.9 of the band come out at their own level within 0.1 dB
// (the linear road takes 4.2 dB off 3 kHz from 8000 Hz).
TEST(SincRoad, PassbandIsFlatWithinATenthOfADecibel) {
  constexpr double kFractions[] = {0.02, 0.2, 0.5, 0.7, 0.8, 0.9};
  for (uint32_t rate : kRates) {
    SCOPED_TRACE(rate);
    std::vector<std::vector<int16_t>> parts;
    for (double fraction : kFractions) parts.push_back(Tone(fraction * BandTop(rate), 4000, rate, 2.0));
    const std::vector<double> out = ResampleToCd(CdSource(rate, 1), Mix(parts), ResamplerKind::Sinc, nullptr);
    for (double fraction : kFractions) {
      const double gain = Decibels(ToneAmplitude(out, fraction * BandTop(rate)) / 4000);
      EXPECT_NEAR(gain, 0.0, 0.1) << "at " << fraction * BandTop(rate) << " Hz";
    }
  }
}

// N source frames at R Hz make ceil(N x 44100 / R) frames, mono or stereo,
// 8-bit or 16-bit, and as many as the linear road makes.
TEST(SincRoad, HoldsTheSourcesLengthExactly) {
  struct Case {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    size_t frames;
  };
  const Case cases[] = {
      {8000, 1, 16, 12345},   {11025, 2, 16, 1}, {22050, 1, 8, 77777},           {32000, 2, 16, 0},
      {48000, 2, 16, 100001}, {48000, 1, 16, 3}, {11025, 1, 16, 4 * 11025 + 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bits, " << c.frames);
    const StreamInfo info = CdSource(c.rate, c.channels, c.bits);
    const std::vector<int16_t> frames = Tone(440, 9000, c.rate, static_cast<double>(c.frames * c.channels) / c.rate);
    ASSERT_EQ(frames.size(), c.frames * c.channels);
    uint64_t sinc = 0;
    uint64_t linear = 0;
    ResampleToCd(info, frames, ResamplerKind::Sinc, nullptr, &sinc);
    ResampleToCd(info, frames, ResamplerKind::Linear, nullptr, &linear);
    const uint64_t expected = (uint64_t{c.frames} * 44100 + c.rate - 1) / c.rate;
    EXPECT_EQ(sinc, expected);
    EXPECT_EQ(SincFrameCount(c.frames, c.rate), expected);
    EXPECT_EQ(linear, expected);
  }
}

// The filter's delay is taken out: a tone keeps the phase it has on the
// linear road, whose interpolation has no delay, to well within a sample.
TEST(SincRoad, IsAlignedWithTheSource) {
  for (uint32_t rate : kRates) {
    SCOPED_TRACE(rate);
    const double hz = 400;
    const std::vector<int16_t> tone = Tone(hz, 12000, rate, 1.5);
    const auto sinc = ToneComponent(ResampleToCd(CdSource(rate, 1), tone, ResamplerKind::Sinc, nullptr), hz);
    const auto linear = ToneComponent(ResampleToCd(CdSource(rate, 1), tone, ResamplerKind::Linear, nullptr), hz);
    const double oneSample = 2 * 3.14159265358979 * hz / 44100;
    EXPECT_LT(std::abs(std::arg(sinc / linear)), 0.1 * oneSample);
  }
}

}  // namespace
}  // namespace tonvert::test
