#pragma once
#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

// Reads a version-4 RealAudio header; the file is positioned just after the
// four signature bytes. File mode reads a whole .ra header, texts included;
// embedded mode stops after the codec name (inside an .rm media-properties
// chunk). False with lastError 105 (refused) or 102 (short read).
bool ParseRealAudioHeader(platform::File* file, StreamInfo& info, bool fileMode);

}  // namespace tonvert
