// The figures that the help gives for each band hold: a tone at the band's
// frequency, the band at 0, 25, 75 and 100, through the CD form from a
// 48000 Hz source on either road, against the equalizer off.

#include <gtest/gtest.h>

#include "audio/equalizer_figures.h"
#include "tests/audio/cd_road.h"

namespace tonvert::test {
namespace {

TEST(EqualizerFigures, ATonePerBandMovesAsTheHelpSaysOnEitherRoad) {
  constexpr uint32_t kRate = 48000;
  for (ResamplerKind road : {ResamplerKind::Linear, ResamplerKind::Sinc}) {
    for (int band = 0; band < kBandCount; ++band) {
      const BandFigures& figures = kBandFigures[band];
      // Quiet enough that a boost of the 16k band (x 7.4) does not clip.
      const std::vector<int16_t> tone = Tone(figures.hz, 2000, kRate, 1.5);
      const double off = ToneAmplitude(ResampleToCd(CdSource(kRate, 1), tone, road, nullptr), figures.hz);
      for (int p = 0; p < kFigurePositionCount; ++p) {
        SCOPED_TRACE(testing::Message() << (road == ResamplerKind::Sinc ? "sinc" : "linear") << ", " << figures.name
                                        << " at " << kFigurePositions[p]);
        EqualizerSettings settings;
        settings.enabled = true;
        settings.bandPosition[band] = kFigurePositions[p];
        const double on = ToneAmplitude(ResampleToCd(CdSource(kRate, 1), tone, road, &settings), figures.hz);
        EXPECT_NEAR(Decibels(on / off), figures.toneGain[p], 1.0);
      }
    }
  }
}

}  // namespace
}  // namespace tonvert::test
