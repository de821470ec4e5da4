#pragma once
// SourceDamage: what the readers found wrong with a source and how much of
// its audio they could still convert. A plain record; all zero for a whole
// source.

#include <cstdint>

namespace tonvert {

struct SourceDamage {
  uint32_t regionsSkipped = 0;  // stretches passed over to reach the next plausible packet
  uint64_t bytesSkipped = 0;    // the bytes in those stretches
  uint32_t chunksMisSized = 0;  // DATA chunks whose size ended before their packets did
  uint32_t groupsPartial = 0;   // interleaved groups decoded with missing bytes zero-filled
  uint32_t groupsDropped = 0;   // interleaved groups left out: less than half of their bytes there
  bool endsEarly = false;       // the source ends before the audio or packets its header announces
  // Header fields that disagree with the file while every packet is read
  // whole: not damage, nothing is lost.
  uint32_t dataSizesPastEnd = 0;   // DATA chunks whose size runs past the end of the file after their last packet
  uint32_t packetCountsWrong = 0;  // DATA chunks holding more or fewer packets than their count says
  uint32_t packetsRepeated = 0;    // packets repeated right after themselves by the muxer; left out
  uint32_t chunksReadPast = 0;     // other chunks whose size led nowhere; the next chunk was found by its id
  bool audioBytesWrong = false;    // .ra: the header counts fewer audio bytes than follow it; the file's count is used
  bool headerSizeWrong = false;    // .ra: the header size points inside the header or past the file; its end is used
  uint32_t streamFieldsMended =
      0;  // MendedField bits: stream fields the rest of the file proved wrong; its values are used
  uint64_t audioBytesAnnounced = 0;  // compressed audio announced (.rm: estimated from the packet counts)
  uint64_t audioBytesFound = 0;      // compressed audio of the stream found in the source
  uint64_t audioBytesConverted = 0;  // compressed audio decoded (a job only)
  double secondsConverted = 0;       // PCM delivered, in seconds (a job only)
  double secondsAnnounced = 0;       // the source's announced audio, in seconds (0 when unknown)
  bool converted = false;            // set by a job once it has measured what it delivered (ended or stopped)
  // Audio of coded frames the codec refused or decoded short, or that a
  // packet cut short, at the codec's frame (a job only).
  double secondsLostInFrames = 0;
};

// Audio was lost or skipped. A header field that only disagrees with the
// file is not damage.
inline bool IsDamaged(const SourceDamage& damage) {
  return damage.regionsSkipped != 0 || damage.chunksMisSized != 0 || damage.groupsPartial != 0 ||
         damage.groupsDropped != 0 || damage.endsEarly || damage.secondsLostInFrames > 0;
}

// A header field disagrees with the file, whether or not audio was lost too.
inline bool HasHeaderFault(const SourceDamage& damage) {
  return damage.dataSizesPastEnd != 0 || damage.packetCountsWrong != 0 || damage.packetsRepeated != 0 ||
         damage.chunksReadPast != 0 || damage.audioBytesWrong || damage.headerSizeWrong ||
         damage.streamFieldsMended != 0;
}

// No audio at all: after a job, none was delivered; after a Load, the source
// holds none (a header without audio data).
inline bool HoldsNoAudio(const SourceDamage& damage) {
  return damage.converted ? damage.secondsConverted <= 0 : damage.audioBytesFound == 0;
}

// How a source is graded, worst first: no audio at all; audio lost; only
// header fields that disagree with the file; whole. A batch counts each apart.
enum class SourceGrade { NoAudio, Damaged, HeaderFault, Whole };

inline SourceGrade GradeOf(const SourceDamage& damage) {
  if (HoldsNoAudio(damage)) return SourceGrade::NoAudio;
  if (IsDamaged(damage)) return SourceGrade::Damaged;
  if (HasHeaderFault(damage)) return SourceGrade::HeaderFault;
  return SourceGrade::Whole;
}

}  // namespace tonvert
