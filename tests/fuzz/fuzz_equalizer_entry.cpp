// Fuzz target: the saved equalizer entry reader, and the round trip through
// the writer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/equalizer_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tonvert::EqualizerValues values;
  // A short or malformed entry may yield fewer values than kEntryValueCount, but never more.
  const int count = tonvert::ParseEqualizerEntry(text, values);
  if (count < 0 || count > tonvert::kEntryValueCount) __builtin_trap();
  tonvert::EqualizerValues again;
  // However little was parsed, the writer must produce a full entry that reads back completely.
  // The next check compares texts, so writing the values read back must change nothing.
  if (tonvert::ParseEqualizerEntry(tonvert::FormatEqualizerEntry(values), again) != tonvert::kEntryValueCount)
    __builtin_trap();
  if (tonvert::FormatEqualizerEntry(again) != tonvert::FormatEqualizerEntry(values)) __builtin_trap();
  tonvert::EqualizerSettings settings;
  tonvert::StoreEqualizerValues(values, settings);
  if (settings.preampPosition < 0 || settings.preampPosition > 100) __builtin_trap();
  return 0;
}
