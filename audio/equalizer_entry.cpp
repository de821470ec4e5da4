/*
 * Turns equalizer values into a line of decimal numbers and back, and moves them to and from the
 * live settings. Parsing and formatting walk the same positions through one lookup, so the order
 * of the text is fixed in one place. Parsed numbers stay as read and are limited to the slider
 * range only when stored into the settings.
 */
#include "audio/equalizer_entry.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tonvert {

const Band kEntryBandOrder[kBandCount] = {
    Band8kHz, Band60Hz, Band500Hz, Band4kHz, Band2kHz, Band250Hz, Band1kHz, Band175Hz, Band16kHz, Band100Hz,
};

namespace {

// Positions 1 to 10 go through the band table, one entry down: position 3 reads entry 2,
// Band500Hz.
int* EntrySlot(EqualizerValues& values, int position) {
  if (position == 0) return &values.preamp;
  if (position == kEntryValueCount - 1) return &values.enabled;
  return &values.band[kEntryBandOrder[position - 1]];
}

}  // namespace

int ParseEqualizerEntry(const std::string& text, EqualizerValues& values) {
  const char* cursor = text.c_str();
  int count = 0;
  while (count < kEntryValueCount) {
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(cursor, &end, 10);
    if (end == cursor) break;  // not a number: the rest keeps its defaults
    // Where long is as narrow as int, the two comparisons are never true and errno alone reports
    // the overflow.
    if (errno == ERANGE || number > INT_MAX || number < INT_MIN) break;
    *EntrySlot(values, count) = static_cast<int>(number);
    ++count;
    cursor = end;
  }
  return count;
}

std::string FormatEqualizerEntry(const EqualizerValues& values) {
  // EntrySlot returns a writable pointer, so it cannot take the const values.
  EqualizerValues copy = values;
  std::string text;
  for (int position = 0; position < kEntryValueCount; ++position) {
    if (position > 0) text += ' ';
    text += std::to_string(*EntrySlot(copy, position));
  }
  return text;
}

int ClampPosition(int position) { return position < 0 ? 0 : position > 100 ? 100 : position; }

void StoreEqualizerValues(const EqualizerValues& values, EqualizerSettings& settings) {
  settings.enabled = values.enabled != 0;
  settings.preampPosition = ClampPosition(values.preamp);
  for (int band = 0; band < kBandCount; ++band) settings.bandPosition[band] = ClampPosition(values.band[band]);
}

EqualizerValues LoadEqualizerValues(const EqualizerSettings& settings) {
  EqualizerValues values;
  values.enabled = settings.enabled ? 1 : 0;
  values.preamp = settings.preampPosition;
  for (int band = 0; band < kBandCount; ++band) values.band[band] = settings.bandPosition[band];
  return values;
}

}  // namespace tonvert
