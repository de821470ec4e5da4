#pragma once
// The one-line warning that the front ends show for a damaged source, for
// example "song.rm: damaged: 3 regions skipped, 15.2 s of 20.0 s converted".

#include <string>

#include "core/source_damage.h"
#include "core/stream_info.h"

namespace tonvert {

// After a job: what was skipped and how much of the announced audio was
// converted. Empty for a whole source.
std::string DamageWarning(const std::string& sourceName, const SourceDamage& damage);

// After a Load (IdentifySourceFile): what the parse found, with the audio
// found against the audio announced at the stream's nominal bit rate. Empty
// for a whole source.
std::string FoundDamageWarning(const std::string& sourceName, const SourceDamage& damage, const StreamInfo& info);

}  // namespace tonvert
