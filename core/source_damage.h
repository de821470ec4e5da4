#pragma once
// SourceDamage: what the readers found wrong with a source and how much of
// its audio they could still convert. A plain record; all zero for a whole
// source.

#include <cstdint>

namespace tonvert {

struct SourceDamage {
  uint32_t regionsSkipped = 0;      // stretches passed over to reach the next plausible packet
  uint64_t bytesSkipped = 0;        // the bytes in those stretches
  uint32_t chunksMisSized = 0;      // DATA chunks whose size ended before their packets did
  uint32_t groupsPartial = 0;       // interleaved groups decoded with missing bytes zero-filled
  uint32_t groupsDropped = 0;       // interleaved groups left out: less than half of their bytes there
  bool endsEarly = false;           // the source ends before the audio or packets its header announces
  uint64_t audioBytesAnnounced = 0; // compressed audio announced (.rm: estimated from the packet counts)
  uint64_t audioBytesFound = 0;     // compressed audio of the stream found in the source
  uint64_t audioBytesConverted = 0; // compressed audio decoded (a job only)
  double secondsConverted = 0;      // PCM delivered, in seconds (a job only)
  double secondsAnnounced = 0;      // the source's announced audio, in seconds (0 when unknown)
};

inline bool IsDamaged(const SourceDamage& damage) {
  return damage.regionsSkipped != 0 || damage.chunksMisSized != 0 || damage.groupsPartial != 0 ||
         damage.groupsDropped != 0 || damage.endsEarly;
}

}  // namespace tonvert
