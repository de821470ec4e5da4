#pragma once
// The RIFF WAVE writer: header with zero sizes, PCM, LIST/INFO, patched sizes.
// Every failed or short write or seek raises kErrWriteFile; a position or size past
// the 32-bit fields raises kErrOutputTooLarge.

#include <cstdint>
#include <memory>

#include "core/pcm_sink.h"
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

// The last sink of a job that writes a WAV file: the header when it begins,
// the PCM, then at the end the pad byte, the INFO list and the sizes. A
// device or a pipe takes the WAV as a stream, with the stream header and its
// INFO list before the data (WriteStreamWavHeader): there is nothing to seek
// back to, and its end is the PCM (and the pad byte of a whole stream).
// The PCM is gathered and written in large blocks: a failed write raises at
// the next flush, and Finish flushes before anything follows the data.
class WavFileSink : public PcmSink {
 public:
  WavFileSink(platform::File* output, const PcmFormat& format, const StreamInfo& info);

  void Begin();
  void Write(const uint8_t* pcm, uint32_t count) override;
  void Finish(StreamEnd end) override;
  void Abandon() override {}  // the job removes the unfinished file

  bool Begun() const { return dataSizeOffset_ != 0; }
  bool Seekable() const { return seekable_; }
  // The PCM bytes taken (written, or gathered for the next flush), a pad byte not counted.
  uint64_t DataBytes() const { return dataBytes_; }

 private:
  void Flush();

  platform::File* output_;
  PcmFormat format_;
  const StreamInfo& info_;
  bool seekable_ = true;         // false for a pipe or a device, whose sizes cannot be patched
  uint32_t dataSizeOffset_ = 0;  // nonzero once the header is written
  uint64_t dataBytes_ = 0;
  std::unique_ptr<uint8_t[]> pending_;  // PCM not written yet, allocated once
  uint32_t pendingBytes_ = 0;
};

}  // namespace tonvert
