#pragma once
// The RIFF WAVE writer: header with zero sizes, PCM, LIST/INFO, patched sizes.
// Every failed or short write or seek raises 104; a position or size past
// the 32-bit fields raises 114.

#include <cstdint>

#include "core/stream_info.h"
#include "sinks/pcm_format.h"

namespace platform {
struct File;
}

namespace tonvert {

constexpr uint32_t kWavHeaderBytes = 44;

// Writes the 44-byte header; returns dataSizeOffset (40).
uint32_t WriteWavHeader(platform::File* output, const PcmFormat& format);
// The header of a WAV written to a pipe or a device, which cannot be
// patched: RIFF and data sizes 0xFFFFFFFF, read as "to the end of the
// stream", and the INFO list before the data, where it cannot be taken for
// samples. Returns dataSizeOffset.
uint32_t WriteStreamWavHeader(platform::File* output, const PcmFormat& format, const StreamInfo& info);
// Writes LIST, its placeholder, INFO and the items; returns listSizeOffset.
uint32_t WriteInfoList(platform::File* output, const StreamInfo& info);
// One item, or nothing for an empty text.
void WriteInfoItem(platform::File* output, const char (&id)[5], const char* text);
// The data size, the LIST size, then the RIFF size.
void PatchWavSizes(platform::File* output, uint32_t dataSizeOffset, uint32_t listSizeOffset, uint32_t dataBytes);

}  // namespace tonvert
