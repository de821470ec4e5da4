#pragma once
// What a band does to a tone at its own frequency through the whole CD form
// (either resampler, the other bands and the preamp at 50), in dB against
// the equalizer off, as measured by tests/audio/equalizer_figures_test.cpp.
// Less than the slider's nominal gain (PositionToGain): the curve shapes the
// real parts of the positive-frequency half of the spectrum, the negative
// half taking the 16k band's gain and a boost leaving the imaginary parts,
// and a band's bin lies at or above its frequency.

#include "core/equalizer_settings.h"

namespace tonvert {

constexpr int kFigurePositionCount = 4;
constexpr int kFigurePositions[kFigurePositionCount] = {0, 25, 75, 100};

struct BandFigures {
  const char* name;  // as --eq names the band
  double hz;
  double toneGain[kFigurePositionCount];  // dB, at the positions above
};

constexpr BandFigures kBandFigures[kBandCount] = {
    {"60", 60, {-5.7, -4.8, 3.1, 8.2}},   {"100", 100, {-1.2, -1.1, 0.8, 2.8}},
    {"175", 175, {-2.6, -2.2, 1.8, 5.3}}, {"250", 250, {-4.9, -4.1, 2.7, 7.5}},
    {"500", 500, {-5.4, -4.6, 3.0, 8.0}}, {"1k", 1000, {-5.3, -4.5, 2.9, 7.9}},
    {"2k", 2000, {-5.7, -4.8, 3.0, 8.2}}, {"4k", 4000, {-5.9, -4.9, 3.1, 8.3}},
    {"8k", 8000, {-5.9, -4.9, 3.1, 8.3}}, {"16k", 16000, {-34.2, -17.3, 5.4, 12.4}},
};

}  // namespace tonvert
