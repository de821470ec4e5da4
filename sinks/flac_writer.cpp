#include "sinks/flac_writer.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/program_version.h"
#include "platform/file.h"
#include "platform/process.h"
#include "sinks/flac_encoding.h"

namespace tonvert {
namespace {

// Sample frames widened per call into libFLAC: a FLAC block or so.
constexpr uint32_t kChunkFrames = 4096;
constexpr uint16_t kMostFlacChannels = 8;
// Beyond four encoders the decoding and resampling before them set the pace.
constexpr int kMostEncoderThreads = 4;
// The STREAMINFO's body follows "fLaC" and its block header.
constexpr uint64_t kStreamInfoOffset = 8;

FLAC__StreamEncoderWriteStatus WriteCallback(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                             uint32_t, uint32_t, void* self) {
  return static_cast<FlacEncoder*>(self)->WriteOut(buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                  : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus SeekCallback(const FLAC__StreamEncoder*, FLAC__uint64 position, void* self) {
  return static_cast<FlacEncoder*>(self)->SeekOut(position) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                            : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

// Asked before every frame: answered from our own count, without a system call.
FLAC__StreamEncoderTellStatus TellCallback(const FLAC__StreamEncoder*, FLAC__uint64* position, void* self) {
  *position = static_cast<FlacEncoder*>(self)->Position();
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// One NAME=value comment; an empty value gets none. False when libFLAC
// cannot hold it.
bool AddComment(FLAC__StreamMetadata* comments, const char* name, const std::string& value) {
  if (value.empty()) return true;
  FLAC__StreamMetadata_VorbisComment_Entry entry;
  if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value.c_str())) return false;
  // Without a copy, the comment block takes over the entry's memory, but only on success; after a
  // failure it still has to be freed here.
  if (FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, /*copy=*/false)) return true;
  std::free(entry.entry);
  return false;
}

}  // namespace

const char* FlacEncoderName() {
  static const std::string name = std::string("TonVert ") + ProgramVersion();
  return name.c_str();
}

int FlacEncoderThreads(int processors) { return processors <= 1 ? 1 : std::min(processors, kMostEncoderThreads); }

int FlacEncoderThreads() { return FlacEncoderThreads(platform::ProcessorCount()); }

// Owns the libFLAC objects, so Begin can return early at any step and leave the release to flac_.
struct FlacEncoder::Library {
  FLAC__StreamEncoder* encoder = nullptr;
  FLAC__StreamMetadata* comments = nullptr;

  ~Library() {
    // A stream not ended is dropped: deleting writes nothing more.
    if (encoder != nullptr) FLAC__stream_encoder_delete(encoder);
    // Deleted after the encoder, which was given a pointer to this block and not a copy of it.
    if (comments != nullptr) FLAC__metadata_object_delete(comments);
  }
};

FlacEncoder::FlacEncoder(platform::File* output, const PcmFormat& format, const FlacTags& tags, int compressionLevel,
                         int encoderThreads, uint32_t stretchBlocks)
    : output_(output),
      format_(format),
      tags_(tags),
      compressionLevel_(compressionLevel),
      encoderThreads_(encoderThreads),
      stretchBlocks_(stretchBlocks),
      gathered_(output) {}

// Defined here because destroying flac_ needs the complete Library type.
FlacEncoder::~FlacEncoder() = default;

ErrorCode FlacEncoder::Begin() {
  const uint16_t channels = format_.nChannels;
  const uint16_t bits = format_.wBitsPerSample;
  if (channels == 0 || channels > kMostFlacChannels || (bits != 8 && bits != 16)) return kErrUnsupportedLayout;
  seekable_ = platform::FileIsRegular(output_);
  if (seekable_) {
    // The STREAMINFO is rewritten where the stream began.
    const int64_t start = platform::FilePosition(output_);
    if (start < 0) return kErrWriteFile;
    position_ = static_cast<uint64_t>(start);
    streamInfoAt_ = position_ + kStreamInfoOffset;
  }
  flac_.reset(new (std::nothrow) Library);
  samples_.reset(new (std::nothrow) int32_t[size_t{kChunkFrames} * channels]);
  if (flac_ == nullptr || samples_ == nullptr) return kErrOutOfMemory;
  flac_->encoder = FLAC__stream_encoder_new();
  flac_->comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
  if (flac_->encoder == nullptr || flac_->comments == nullptr) return kErrOutOfMemory;
  const bool tagged = AddComment(flac_->comments, "TITLE", tags_.title) &&
                      AddComment(flac_->comments, "ARTIST", tags_.artist) &&
                      AddComment(flac_->comments, "COPYRIGHT", tags_.copyright) &&
                      AddComment(flac_->comments, "COMMENT", tags_.comment) &&
                      AddComment(flac_->comments, "ENCODER", FlacEncoderName());
  if (!tagged) return kErrOutOfMemory;

  // A single stream encoder sums the MD5 of the samples by itself; with
  // stretches it writes the stream header alone, and the STREAMINFO is
  // rewritten here.
  FLAC__StreamEncoder* encoder = flac_->encoder;
  const bool set = ApplyFlacSettings(encoder, format_, compressionLevel_) &&
                   FLAC__stream_encoder_set_metadata(encoder, &flac_->comments, 1);
  if (!set) return kErrUnsupportedLayout;
  // A pipe gets no seek: libFLAC then leaves the header as first written.
  const bool rewrites = seekable_ && encoderThreads_ <= 1;
  const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
      encoder, WriteCallback, rewrites ? SeekCallback : nullptr, rewrites ? TellCallback : nullptr, nullptr, this);
  if (status == FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    begun_ = true;
    if (!FlushOut()) return Failure();
    if (encoderThreads_ <= 1) return kNoError;
    // The block size is libFLAC's choice for the level, known once initialized.
    stretches_.reset(new (std::nothrow)
                         FlacStretchEncoder(format_, compressionLevel_, FLAC__stream_encoder_get_blocksize(encoder),
                                            stretchBlocks_, encoderThreads_, *this));
    if (stretches_ == nullptr) return kErrOutOfMemory;
    return stretches_->SetUp();
  }
  if (status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) return Failure();
  return kErrUnsupportedLayout;  // a rate or a form the encoder refuses
}

ErrorCode FlacEncoder::Failure() const {
  // Asked first, because a refused callback also puts the encoder in an error state; the output is
  // then the real cause.
  if (outputFailed_) return kErrWriteFile;
  if (flac_ != nullptr && flac_->encoder != nullptr &&
      FLAC__stream_encoder_get_state(flac_->encoder) == FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR) {
    return kErrOutOfMemory;
  }
  return kErrWriteFile;
}

ErrorCode FlacEncoder::EncodeFrames(const uint8_t* pcm, uint32_t frames) {
  if (stretches_ != nullptr) return stretches_->Take(pcm, frames);
  const uint32_t channels = format_.nChannels;
  const uint32_t frameBytes = format_.nBlockAlign;
  while (frames > 0) {
    const uint32_t chunk = std::min(frames, kChunkFrames);
    WidenSamples(pcm, chunk * channels, format_.wBitsPerSample, samples_.get());
    if (!FLAC__stream_encoder_process_interleaved(flac_->encoder, samples_.get(), chunk)) return Failure();
    pcm += size_t{chunk} * frameBytes;
    frames -= chunk;
  }
  return kNoError;
}

ErrorCode FlacEncoder::Encode(const uint8_t* pcm, uint32_t count) {
  if (!begun_ || ended_ || output_ == nullptr) return kErrWriteFile;
  if (outputFailed_) return Failure();
  dataBytes_ += count;
  const uint32_t frameBytes = format_.nBlockAlign;
  if (partialBytes_ != 0) {
    const uint32_t taken = std::min(count, frameBytes - partialBytes_);
    std::memcpy(partial_ + partialBytes_, pcm, taken);
    partialBytes_ += taken;
    pcm += taken;
    count -= taken;
    if (partialBytes_ < frameBytes) return kNoError;
    partialBytes_ = 0;
    if (const ErrorCode code = EncodeFrames(partial_, 1)) return code;
  }
  const uint32_t frames = count / frameBytes;
  if (const ErrorCode code = EncodeFrames(pcm, frames)) return code;
  partialBytes_ = count - frames * frameBytes;
  std::memcpy(partial_, pcm + size_t{frames} * frameBytes, partialBytes_);
  return kNoError;
}

ErrorCode FlacEncoder::End() {
  if (!begun_ || ended_ || output_ == nullptr) return kErrWriteFile;
  ended_ = true;
  // A sample frame cut short by a stop is no sample: it is left out.
  if (stretches_ != nullptr) return EndStretches();
  const bool finished = FLAC__stream_encoder_finish(flac_->encoder);
  if (!finished || !FlushOut()) return Failure();
  return kNoError;
}

ErrorCode FlacEncoder::EndStretches() {
  if (const ErrorCode code = stretches_->Finish()) return code;
  // The header's encoder took no samples: finishing it writes nothing.
  if (!FLAC__stream_encoder_finish(flac_->encoder) || !FlushOut()) return Failure();
  if (!seekable_) return kNoError;
  uint8_t streamInfo[kFlacStreamInfoBytes];
  PutFlacStreamInfo(stretches_->Summary(), streamInfo);
  const uint64_t end = position_;
  const bool rewritten = SeekOut(streamInfoAt_) && WriteOut(streamInfo, sizeof streamInfo) && SeekOut(end);
  return rewritten ? kNoError : Failure();
}

void FlacEncoder::Drop() {
  if (stretches_ != nullptr) stretches_->Cancel();
  output_ = nullptr;
  gathered_.Drop();
  flac_.reset();
}

bool FlacEncoder::WriteOut(const uint8_t* bytes, size_t count) {
  if (output_ == nullptr || outputFailed_) return false;
  // libFLAC hands on a frame (a few KB) at a time: gathered, not a write each.
  if (gathered_.Write(bytes, count) != kNoError) {
    outputFailed_ = true;
    return false;
  }
  // Counts bytes that are still gathered, so that Position gives the place in the stream and not
  // how far the file has been written.
  position_ += count;
  return true;
}

bool FlacEncoder::FlushOut() {
  if (output_ == nullptr || outputFailed_) return false;
  if (gathered_.Flush() != kNoError) {
    outputFailed_ = true;
    return false;
  }
  return true;
}

bool FlacEncoder::SeekOut(uint64_t position) {
  // What is gathered belongs before the place sought.
  if (!FlushOut()) return false;
  if (!platform::FileSeek(output_, static_cast<int64_t>(position), platform::SeekOrigin::Begin)) {
    outputFailed_ = true;
    return false;
  }
  position_ = position;
  return true;
}

}  // namespace tonvert
