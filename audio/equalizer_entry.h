#pragma once
// The saved equalizer entry: twelve decimal integers, "%d %d ... %d", in the
// order preamp, 8 kHz, 60 Hz, 500 Hz, 4 kHz, 2 kHz, 250 Hz, 1 kHz, 175 Hz,
// 16 kHz, 100 Hz, enabled. The dialog's store and `tonvert-cli --eq` use the
// same text.

#include <string>

#include "core/equalizer_settings.h"

namespace tonvert {

constexpr int kEntryValueCount = 12;

struct EqualizerValues {
  int preamp = kNeutralPosition;
  int band[kBandCount] = {kNeutralPosition, kNeutralPosition, kNeutralPosition, kNeutralPosition, kNeutralPosition,
                          kNeutralPosition, kNeutralPosition, kNeutralPosition, kNeutralPosition, kNeutralPosition};
  int enabled = 0;  // the stored number: 0 off, anything else on
};

// Band of each entry position 2..11 (index 0 of this table is position 2).
extern const Band kEntryBandOrder[kBandCount];

// Reads up to twelve integers separated by white space into `values`, in
// entry order; values that cannot be read keep what `values` held. Numbers are
// not clamped here (the sliders clamp). Returns how many were read.
int ParseEqualizerEntry(const std::string& text, EqualizerValues& values);

std::string FormatEqualizerEntry(const EqualizerValues& values);

// Slider positions are limited to 0..100.
int ClampPosition(int position);

// Stores `values` (positions clamped) into `settings`; the caller raises
// curveDirty afterwards.
void StoreEqualizerValues(const EqualizerValues& values, EqualizerSettings& settings);

// What `settings` hold, as values (enabled 0 or 1).
EqualizerValues LoadEqualizerValues(const EqualizerSettings& settings);

}  // namespace tonvert
