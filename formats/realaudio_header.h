#pragma once
#include "core/error_code.h"
#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

// Reads a RealAudio header of version 4 or 5 (and, in file mode, 3); the file
// is positioned just after the four signature bytes. File mode reads a whole
// .ra header, texts included; embedded mode (inside an .rm media-properties
// chunk) stops after the codec name, or in version 5 after the codec-specific
// data. A version-5 .ra header holds the same fields as the embedded one,
// then the title, author, copyright and comment. kNoError, kErrNotRealAudio
// (refused) or kErrReadFile (short read).
[[nodiscard]] ErrorCode ParseRealAudioHeader(platform::File* file, StreamInfo& info, bool fileMode);

}  // namespace tonvert
