#pragma once
// The RIFF WAVE writer: header with zero sizes, PCM, LIST/INFO, patched sizes.
// Every failed or short write or seek returns kErrWriteFile; a position or size
// past the 32-bit fields returns kErrOutputTooLarge.

#include <cstdint>
#include <memory>

#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "core/stream_info.h"
#include "sinks/pcm_format.h"
#include "sinks/sink.h"

namespace platform {
struct File;
}

namespace tonvert {

constexpr uint32_t kWavHeaderBytes = 44;

// Writes the 44-byte header; dataSizeOffset becomes 40.
[[nodiscard]] ErrorCode WriteWavHeader(platform::File* output, const PcmFormat& format, uint32_t& dataSizeOffset);
// The header of a WAV written to a pipe or a device, which cannot be
// patched: RIFF and data sizes 0xFFFFFFFF, read as "to the end of the
// stream", and the INFO list before the data, where it cannot be taken for
// samples.
[[nodiscard]] ErrorCode WriteStreamWavHeader(platform::File* output, const PcmFormat& format, const StreamInfo& info,
                                             uint32_t& dataSizeOffset);
// Writes LIST, its placeholder, INFO and the items.
[[nodiscard]] ErrorCode WriteInfoList(platform::File* output, const StreamInfo& info, uint32_t& listSizeOffset);
// One item, or nothing for an empty text.
[[nodiscard]] ErrorCode WriteInfoItem(platform::File* output, const char (&id)[5], const char* text);
// The data size, the LIST size, then the RIFF size.
[[nodiscard]] ErrorCode PatchWavSizes(platform::File* output, uint32_t dataSizeOffset, uint32_t listSizeOffset,
                                      uint32_t dataBytes);

// The last sink of a job that writes a WAV file: the header when it begins,
// the PCM, then at the end the pad byte, the INFO list and the sizes. A
// device or a pipe takes the WAV as a stream, with the stream header and its
// INFO list before the data (WriteStreamWavHeader): there is nothing to seek
// back to, and its end is the PCM (and the pad byte of a whole stream).
// The PCM is gathered and written in large blocks: a failed write returns at
// the next flush, and Finish flushes before anything follows the data.
class WavFileSink final : public PcmSink {
 public:
  WavFileSink(platform::File* output, const PcmFormat& format, const StreamInfo& info);

  [[nodiscard]] ErrorCode Begin();
  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override;
  [[nodiscard]] ErrorCode Finish(StreamEnd end) override;
  void Abandon() override {}  // the job removes the unfinished file

  bool Begun() const { return dataSizeOffset_ != 0; }
  // A write or seek of the file failed (not a WAV grown too large for its sizes).
  bool FileFailed() const { return fileFailed_; }
  bool Seekable() const { return seekable_; }
  // The PCM bytes taken (written, or gathered for the next flush), a pad byte not counted.
  uint64_t DataBytes() const { return dataBytes_; }

 private:
  ErrorCode Flush();
  ErrorCode Kept(ErrorCode code);  // notes a failure of the file

  platform::File* output_;
  PcmFormat format_;
  const StreamInfo& info_;
  bool seekable_ = true;         // false for a pipe or a device, whose sizes cannot be patched
  uint32_t dataSizeOffset_ = 0;  // nonzero once the header is written
  uint64_t dataBytes_ = 0;
  GatheredOutput gathered_;  // the PCM on its way to the file
  bool fileFailed_ = false;
};

}  // namespace tonvert
