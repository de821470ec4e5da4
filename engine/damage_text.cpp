/*
 * Builds the one-line English warning for a source from the counters and flags of its
 * SourceDamage. Both warning functions decide in the same order: first no audio at all, then real
 * damage, then a header that merely disagrees with the file, and an empty string when there is
 * nothing to tell. The helpers in between each build a fragment of the sentence. The fragment with
 * the kinds of damage ends in a comma, so a caller has to append how much audio was converted or
 * is readable.
 */
#include "engine/damage_text.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace tonvert {
namespace {

// One takes the singular and any other number the plural; the callers here leave zero out before
// they call.
std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// Frames last milliseconds: a loss under a tenth of a second keeps them.
std::string ShortSeconds(double seconds) {
  // One decimal would turn 0.04 into "0.0 s"; this way it reads "0.040 s".
  if (seconds >= 0.1) return Seconds(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// "NAME: damaged: " and the kinds of damage found, each followed by ", ".
std::string DamageKinds(const std::string& sourceName, const SourceDamage& damage) {
  // Three skipped regions and an early end give "song.rm: damaged: 3 regions skipped, ends early,
  // ", still open for the closing part.
  std::string text = sourceName + ": damaged: ";
  if (damage.regionsSkipped != 0) text += Count(damage.regionsSkipped, "region", "regions") + " skipped, ";
  if (damage.chunksMisSized != 0)
    text += Count(damage.chunksMisSized, "DATA chunk", "DATA chunks") + " of wrong size, ";
  if (damage.groupsPartial != 0) text += Count(damage.groupsPartial, "group", "groups") + " incomplete, ";
  if (damage.groupsDropped != 0) text += Count(damage.groupsDropped, "group", "groups") + " left out, ";
  if (damage.secondsLostInFrames > 0) text += ShortSeconds(damage.secondsLostInFrames) + " of frames not decodable, ";
  if (damage.endsEarly) text += "ends early, ";
  return text;
}

}  // namespace

std::vector<std::string> HeaderFaultTexts(const SourceDamage& damage) {
  std::vector<std::string> faults;
  const auto add = [&faults](const std::string& fault) { faults.push_back(fault); };
  if (damage.dataSizesPastEnd != 0) {
    add(Count(damage.dataSizesPastEnd, "DATA chunk size", "DATA chunk sizes") + " past the end of the file");
  }
  if (damage.packetCountsWrong != 0) add(Count(damage.packetCountsWrong, "packet count", "packet counts") + " wrong");
  if (damage.packetsRepeated != 0) add(Count(damage.packetsRepeated, "packet", "packets") + " repeated");
  if (damage.chunksReadPast != 0) add(Count(damage.chunksReadPast, "chunk size", "chunk sizes") + " wrong");
  if (damage.audioBytesWrong) add("audio byte count wrong");
  if (damage.headerSizeWrong) add("header size wrong");
  // Each row ties one bit of streamFieldsMended to its text, and several bits may be set at once.
  // A new bit needs a row here: DamageWarning writes its note for any set bit, and without a text
  // the parentheses could stay empty.
  const std::pair<uint32_t, const char*> mended[] = {
      {kMendedVersion, "version wrong"},
      {kMendedSampleRate, "sample rate wrong"},
      {kMendedChannels, "channels wrong"},
      {kMendedBitsPerSample, "bits per sample wrong"},
      {kMendedInterleaveFactor, "interleave factor wrong"},
      {kMendedFrameSize, "frame size wrong"},
      {kMendedFlavor, "flavor wrong"},
      {kMendedCodecData, "codec setup missing"},
  };
  for (const auto& [bit, fault] : mended) {
    if ((damage.streamFieldsMended & bit) != 0) add(fault);
  }
  return faults;
}

namespace {

// The header fields that disagree with the file, joined by ", ".
std::string HeaderFaults(const SourceDamage& damage) {
  std::string text;
  // The separator is chosen before the fault is appended, so the first fault gets none.
  for (const std::string& fault : HeaderFaultTexts(damage)) text += (text.empty() ? "" : ", ") + fault;
  return text;
}

std::string HeaderNote(const SourceDamage& damage) {
  return "header disagrees with the file (" + HeaderFaults(damage) + ")";
}

// "X s of Y s VERB", or "X s VERB" when the announced length is unknown.
std::string Share(double seconds, double announced, const char* verb) {
  if (announced <= 0) return Seconds(seconds) + " " + verb;
  return Seconds(seconds) + " of " + Seconds(announced) + " " + verb;
}

std::string NoAudio(const std::string& sourceName, const SourceDamage& damage) {
  // The byte count tells the two cases apart: zero means there was nothing to decode, anything
  // else that bytes were there but gave no audio.
  return sourceName + (damage.audioBytesFound == 0 ? ": no audio: the file holds no audio data"
                                                   : ": no audio: none of its audio data could be decoded");
}

}  // namespace

std::string DamageWarning(const std::string& sourceName, const SourceDamage& damage) {
  // The flag `converted` divides the no-audio case between the two warnings: this one reports it
  // when the flag is set, FoundDamageWarning when it is not. The test comes first because a share
  // of converted seconds would say little here.
  if (damage.converted && HoldsNoAudio(damage)) return NoAudio(sourceName, damage);
  // A stream field read past is told even when nothing was lost: the output
  // rests on a value that the header does not hold. So is a packet left out
  // as the muxer's repeat: other decoders play it twice.
  const bool mended = damage.streamFieldsMended != 0 || damage.packetsRepeated != 0;
  const std::string converted = Share(damage.secondsConverted, damage.secondsAnnounced, "converted");
  // Without damage, a mended field or a repeated packet is what brings the note out. A wrong
  // packet count alone gives an empty string, yet it is listed in the note once another fault has
  // caused one.
  if (!IsDamaged(damage)) return mended ? sourceName + ": " + HeaderNote(damage) + "; " + converted : "";
  // The share must directly follow the kinds of damage, whose text ends in ", "; the header note
  // therefore goes last, after a semicolon.
  return DamageKinds(sourceName, damage) + converted + (mended ? "; " + HeaderNote(damage) : "");
}

std::string FoundDamageWarning(const std::string& sourceName, const SourceDamage& damage, const StreamInfo& info) {
  if (!damage.converted && HoldsNoAudio(damage)) return NoAudio(sourceName, damage);
  if (!IsDamaged(damage)) {
    // The condition is HasHeaderFault here, not the narrower `mended` of DamageWarning, so the
    // note can appear for a source on which that function stays silent.
    if (!HasHeaderFault(damage)) return "";
    return sourceName + ": " + HeaderNote(damage) + "; all of its audio is readable";
  }
  // The bit rate turns byte counts into seconds: at 64000 bits per second, 8000 bytes make a
  // second and 160000 bytes found read "20.0 s". Dividing by 8.0 keeps the fraction that an
  // integer division would drop.
  const double bytesPerSecond = info.bitRate / 8.0;
  // Without a bit rate there is no length to state, and the divisions below would have a zero
  // divisor.
  if (bytesPerSecond <= 0) return DamageKinds(sourceName, damage) + "the rest readable";
  return DamageKinds(sourceName, damage) + Share(double(damage.audioBytesFound) / bytesPerSecond,
                                                 double(damage.audioBytesAnnounced) / bytesPerSecond, "readable");
}

}  // namespace tonvert
