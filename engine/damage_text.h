#pragma once
// The one-line warning that the front ends show for a damaged source, for
// example "song.rm: damaged: 3 regions skipped, 15.2 s of 20.0 s converted",
// or for one without audio, "song.rm: no audio: the file holds no audio data".

#include <string>
#include <vector>

#include "core/source_damage.h"
#include "core/stream_info.h"

namespace tonvert {

// The header fields that disagree with the file, one short text each
// ("packet count wrong"); empty when none does.
std::vector<std::string> HeaderFaultTexts(const SourceDamage& damage);

// After a job: no audio delivered, or what was skipped and how much of the
// announced audio was converted. Empty for a whole source and for one whose
// header only disagrees with the file (nothing was lost).
std::string DamageWarning(const std::string& sourceName, const SourceDamage& damage);

// After a Load (IdentifySourceFile): no audio held, or what the parse found,
// with the audio found against the audio announced at the stream's nominal
// bit rate; for a source whose header only disagrees with the file, a note
// that says so. Empty for a whole source.
std::string FoundDamageWarning(const std::string& sourceName, const SourceDamage& damage, const StreamInfo& info);

}  // namespace tonvert
