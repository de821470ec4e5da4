#pragma once
// The --eq text of the command line: the bands by name ("preamp=60 1k=70",
// the others neutral) or the twelve numbers of the saved settings entry.

#include <string>

#include "audio/equalizer_entry.h"

namespace tonvert::cli {

// Reads `text` into `values` (a named form turns the equalizer on). False,
// with the reason in `error`, for a text that is neither form, an unknown or
// repeated band, or a position outside 0 to 100.
bool ReadEqualizerText(const std::string& text, EqualizerValues& values, std::string& error);

// The help of --eq, with the gains of positions 0, 25, 75 and 100 in dB.
std::string EqualizerHelp();

}  // namespace tonvert::cli
