#pragma once
#include <atomic>
#include <string>

#include "core/error_code.h"
#include "core/outcome.h"

#include "core/source_damage.h"
#include "core/stream_info.h"
#include "formats/realmedia_walk.h"

namespace platform {
struct File;
}

namespace tonvert {

// Reads the signature at the file's position 0 and fills `info` through the
// parser it names; returns what the parser returns: kErrReadFile when the
// signature cannot be read and kErrNotRealAudio for any other signature.
// Shared by IdentifySourceFile and the conversion job. `damage`, when given,
// receives what the parse found wrong with the source (a .rm file's packet
// walk; a .ra file shorter than its audioBytes); `stop`, when given and set,
// ends a .rm walk as stopped.
[[nodiscard]] Outcome ParseBySignature(platform::File* file, StreamInfo& info, SourceDamage* damage = nullptr,
                                       const std::atomic<bool>* stop = nullptr, RealMediaPackets* packets = nullptr);

// How every front end and the job classify a source: ParseBySignature, then
// the layout test. The parser's code when it does not accept the file, and
// kErrUnsupportedLayout for a layout the readers cannot decode. `damage` and
// `stop` as for ParseBySignature; `packets`, when given, receives a .rm
// stream's packets for the packet reader (ParseRealMedia).
[[nodiscard]] Outcome ClassifySource(platform::File* file, StreamInfo& info, SourceDamage* damage = nullptr,
                                     const std::atomic<bool>* stop = nullptr, RealMediaPackets* packets = nullptr);

// What identifying a file found: kNoError when it is accepted.
struct Identification {
  ErrorCode code = kNoError;
  int systemError = 0;       // with kErrOpenFile: the OS's reason
  std::string missingCodec;  // with kErrNoCodec: the codec without a module, when its name is valid
  explicit operator bool() const { return code == kNoError; }
};

// Opens the file at `path` with a file object of its own and classifies it
// (ClassifySource), then looks for its codec's module. Fails with
// kErrOpenFile (cannot open), kErrReadFile (short read), kErrNotRealAudio,
// kErrNoRealAudioStream, kErrUnsupportedLayout, or kErrNoCodec (no module).
// `info` is filled whenever the file was parsed, also when its codec has no
// module. Nothing but the result is written. `damage`,
// when given, receives what the parse found wrong with the source.
Identification IdentifySourceFile(const char* path, StreamInfo& info, SourceDamage* damage = nullptr);

// IdentifySourceFile for what the stream is, not how much of it the file
// holds (a .rm file's packets are walked only to choose among several audio
// streams; audioBytes may then be 0): for a choice made before a job, which
// walks the packets itself.
Identification IdentifySourceFormat(const char* path, StreamInfo& info);

}  // namespace tonvert
