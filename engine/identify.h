#pragma once
#include <atomic>

#include "core/source_damage.h"
#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

// Reads the signature at the file's position 0 and fills `info` through the
// parser it names; returns what the parser returns. Raises 0 when the
// signature cannot be read (the reader stored 102) and 105 for any other
// signature. Shared by IdentifySourceFile and the conversion job. `damage`,
// when given, receives what the parse found wrong with the source (a .rm
// file's packet walk; a .ra file shorter than its audioBytes); `stop`, when
// given and set, ends a .rm walk by raising 0.
bool ParseBySignature(platform::File* file, StreamInfo& info, SourceDamage* damage = nullptr,
                      const std::atomic<bool>* stop = nullptr);

// Opens the file at `path` with a file object of its own, recognises it by its
// first four bytes and fills `info` through the right parser. False with
// lastError 103 (cannot open), 102 (short read), 105 (not RealAudio) or 108.
// Writes only lastError of ConversionState. `damage`, when given, receives
// what the parse found wrong with the source.
bool IdentifySourceFile(const char* path, StreamInfo& info, SourceDamage* damage = nullptr);

}  // namespace tonvert
