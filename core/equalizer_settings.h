#pragma once
// EqualizerSettings: the slider positions and the enabled flag, written by the
// user interface (single words, no lock) and read by the worker once per
// block. The gains derived from them are EqualizerCurve (audio/equalizer_curve.h).

#include <atomic>

namespace tonvert {

// The ten bands in rising frequency.
enum Band : int {
  Band60Hz,
  Band100Hz,
  Band175Hz,
  Band250Hz,
  Band500Hz,
  Band1kHz,
  Band2kHz,
  Band4kHz,
  Band8kHz,
  Band16kHz,
  kBandCount,
};

constexpr int kNeutralPosition = 50;

struct EqualizerSettings {
  std::atomic<int> preampPosition{kNeutralPosition};
  std::atomic<int> bandPosition[kBandCount] = {kNeutralPosition, kNeutralPosition, kNeutralPosition, kNeutralPosition,
                                               kNeutralPosition, kNeutralPosition, kNeutralPosition, kNeutralPosition,
                                               kNeutralPosition, kNeutralPosition};
  std::atomic<bool> enabled{false};
};

// A job's handle on the settings the user interface may change while it
// runs: the settings and the flag raised after each change. A job without
// one (settings null) resamples without the equalizer.
struct LiveEqualizer {
  const EqualizerSettings* settings = nullptr;
  std::atomic<bool>* changed = nullptr;
};

}  // namespace tonvert
