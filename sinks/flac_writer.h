#pragma once
// The FLAC writer: libFLAC's stream encoder, its output through the file
// layer. The texts go into a VORBIS_COMMENT block; the STREAMINFO carries
// the MD5 of the samples. A regular file gets its STREAMINFO rewritten at
// the end (total samples, frame sizes, MD5); a pipe or a device is written
// straight through, its total samples left 0, as the format allows.
//
// A stream long enough is encoded by several libFLAC encoders at once, on
// stretches of whole blocks joined in order (FlacStretchEncoder), its
// STREAMINFO made for the whole.
//
// FlacEncoder returns its codes; FlacFileSink is the chain's sink over it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/error_code.h"
#include "core/pcm_sink.h"
#include "sinks/flac_stretch_encoder.h"
#include "sinks/pcm_format.h"
#include "sinks/sink.h"

namespace platform {
struct File;
}

namespace tonvert {

// The source's texts as Vorbis comments, in UTF-8; empty ones are left out.
struct FlacTags {
  std::string title;
  std::string artist;
  std::string copyright;
  std::string comment;
};

// The ENCODER comment: this program's name and version.
const char* FlacEncoderName();

// The libFLAC encoders worth running at once for one file on `processors`:
// 1 (no threads) on a single one. A caller whose processors are kept busy
// otherwise (a batch running a file on every one) passes its share.
int FlacEncoderThreads(int processors);
// The same for all of this machine's processors.
int FlacEncoderThreads();

// Blocks of a stretch that one encoder takes at a time: about 10 s at
// 44100 Hz. A stream of one stretch or less starts no threads.
constexpr uint32_t kFlacStretchBlocks = 128;

class FlacEncoder : private FlacFrameOutput {
 public:
  FlacEncoder(platform::File* output, const PcmFormat& format, const FlacTags& tags, int compressionLevel,
              int encoderThreads = FlacEncoderThreads(), uint32_t stretchBlocks = kFlacStretchBlocks);
  ~FlacEncoder();
  FlacEncoder(const FlacEncoder&) = delete;
  FlacEncoder& operator=(const FlacEncoder&) = delete;

  // Writes the stream header and the metadata. kErrUnsupportedLayout for a
  // form FLAC cannot hold, kErrWriteFile when the output fails.
  ErrorCode Begin();
  // Encodes interleaved PCM in the WAV layout (8-bit unsigned, 16-bit
  // little-endian); a sample split between two calls is joined.
  ErrorCode Encode(const uint8_t* pcm, uint32_t count);
  // Encodes what is held and, on a regular file, rewrites the STREAMINFO.
  // The stream then verifies, whether it was read whole or stopped.
  ErrorCode End();
  // A failed job: nothing more reaches the output, which the job removes.
  void Drop();

  bool Begun() const { return begun_; }
  bool Seekable() const { return seekable_; }
  bool OutputFailed() const { return outputFailed_; }
  // The PCM bytes taken.
  uint64_t DataBytes() const { return dataBytes_; }
  // Encoder threads running now (0: the stream is encoded on the calling thread).
  int EncoderThreadsRunning() const { return stretches_ != nullptr ? stretches_->WorkersRunning() : 0; }

  // For libFLAC's callbacks.
  bool WriteOut(const uint8_t* bytes, size_t count);
  bool SeekOut(uint64_t position);
  uint64_t Position() const { return position_; }

 private:
  struct Library;  // libFLAC's encoder and metadata, kept out of this header

  ErrorCode Failure() const;
  // Writes what is gathered; false when the output fails.
  bool FlushOut();
  ErrorCode EncodeFrames(const uint8_t* pcm, uint32_t frames);
  bool PutFrame(const uint8_t* bytes, size_t count) override { return WriteOut(bytes, count); }
  // Ends the stretches' stream: the STREAMINFO of the whole, on a regular file.
  ErrorCode EndStretches();

  platform::File* output_;
  PcmFormat format_;
  FlacTags tags_;
  int compressionLevel_;
  int encoderThreads_;
  uint32_t stretchBlocks_;
  std::unique_ptr<Library> flac_;                  // with stretches, the encoder that wrote the stream header
  std::unique_ptr<FlacStretchEncoder> stretches_;  // where more than one encoder may run
  bool begun_ = false;                             // the stream header is written
  bool seekable_ = true;
  bool outputFailed_ = false;
  bool ended_ = false;
  uint64_t position_ = 0;      // where the next write lands: libFLAC asks before every frame
  uint64_t streamInfoAt_ = 0;  // where the STREAMINFO's body lies, on a regular file
  uint64_t dataBytes_ = 0;
  uint8_t partial_[8] = {};  // the bytes of a sample frame not complete yet
  uint32_t partialBytes_ = 0;
  std::unique_ptr<int32_t[]> samples_;  // frames widened for libFLAC, a chunk at a time
  GatheredOutput gathered_;             // encoded bytes on their way to the file
};

// The last sink of a job that writes a FLAC file.
class FlacFileSink final : public PcmSink {
 public:
  FlacFileSink(platform::File* output, const PcmFormat& format, const FlacTags& tags, int compressionLevel,
               int encoderThreads = FlacEncoderThreads())
      : encoder_(output, format, tags, compressionLevel, encoderThreads) {}

  [[nodiscard]] ErrorCode Begin() { return encoder_.Begin(); }
  [[nodiscard]] ErrorCode Write(const uint8_t* pcm, uint32_t count) override { return encoder_.Encode(pcm, count); }
  [[nodiscard]] ErrorCode Finish(StreamEnd) override { return encoder_.End(); }
  void Abandon() override { encoder_.Drop(); }

  bool Begun() const { return encoder_.Begun(); }
  bool Seekable() const { return encoder_.Seekable(); }
  // The output itself failed (the code is then the job's, the side the destination's).
  bool FileFailed() const { return encoder_.OutputFailed(); }
  uint64_t DataBytes() const { return encoder_.DataBytes(); }

 private:
  FlacEncoder encoder_;
};

}  // namespace tonvert
