/*
 * Turns PCM into numbered FLAC frames by encoding stretches of whole blocks apart, on several
 * threads where that pays, and putting them out in stream order. After SetUp, Take sums the MD5
 * and copies samples into a ring of slots, and full slots are encoded by workers or by the calling
 * thread. Only the calling thread fills slots, renumbers their frames and passes them to the
 * output. It shares the queue counters and done flags with the workers under one lock. Finish
 * comes last, for the remainder and the MD5.
 */
#include "sinks/flac_stretch_encoder.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/thread.h"
#include "sinks/flac_encoding.h"

namespace tonvert {
namespace {

// Sample frames widened per call into libFLAC.
constexpr uint32_t kChunkFrames = 4096;
// Bytes of a frame beside its subframes' samples: the header and the
// CRC-16, and each subframe's header and padding.
constexpr size_t kFrameOverhead = 32;
constexpr size_t kSubframeOverhead = 8;

}  // namespace

// The calling thread fills a slot's stretch; from submission until done is set it belongs to
// whoever encodes it, then to the calling thread again. The buffers stay allocated for the slot's
// next stretch.
struct FlacStretch {
  std::unique_ptr<uint8_t[]> pcm;  // allocated when the slot is first filled
  uint32_t frames = 0;             // sample frames held
  std::unique_ptr<uint8_t[]> encoded;
  size_t encodedBytes = 0;
  size_t encodedCapacity = 0;
  std::unique_ptr<uint32_t[]> frameBytes;  // the size of each frame in `encoded`
  uint32_t frameCount = 0;
  uint32_t frameCapacity = 0;
  bool done = false;  // encoded (or failed); under the lock once workers run
  ErrorCode failure = kNoError;
};

// A libFLAC encoder and its widened samples, used for one stretch after another.
struct FlacStretchCoder {
  FLAC__StreamEncoder* encoder = nullptr;
  std::unique_ptr<int32_t[]> samples;

  ~FlacStretchCoder() {
    if (encoder != nullptr) FLAC__stream_encoder_delete(encoder);
  }
  bool SetUp(uint32_t channels) {
    encoder = FLAC__stream_encoder_new();
    samples.reset(new (std::nothrow) int32_t[size_t{kChunkFrames} * channels]);
    return encoder != nullptr && samples != nullptr;
  }
};

namespace {

// The frames of a stretch's encoder into the stretch; its stream header
// (written with no samples) is left out. libFLAC hands on a frame a call.
FLAC__StreamEncoderWriteStatus CollectFrame(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                            uint32_t samples, uint32_t, void* target) {
  if (samples == 0) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  FlacStretch& stretch = *static_cast<FlacStretch*>(target);
  if (bytes > stretch.encodedCapacity - stretch.encodedBytes || stretch.frameCount == stretch.frameCapacity) {
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  std::memcpy(stretch.encoded.get() + stretch.encodedBytes, buffer, bytes);
  stretch.encodedBytes += bytes;
  stretch.frameBytes[stretch.frameCount++] = static_cast<uint32_t>(bytes);
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

ErrorCode EncoderFailure(const FLAC__StreamEncoder* encoder) {
  return FLAC__stream_encoder_get_state(encoder) == FLAC__STREAM_ENCODER_MEMORY_ALLOCATION_ERROR ? kErrOutOfMemory
                                                                                                 : kErrWriteFile;
}

}  // namespace

// blockSize must be the size ApplyFlacSettings gives this level, such as 3584 for level 5: the
// encoder is not told it here, yet buffers, frame counts and the summary rest on it. A stretch is
// a whole number of blocks, so only the stream's last frame can be short.
FlacStretchEncoder::FlacStretchEncoder(const PcmFormat& format, int compressionLevel, uint32_t blockSize,
                                       uint32_t stretchBlocks, int threads, FlacFrameOutput& output)
    : format_(format),
      compressionLevel_(compressionLevel),
      blockSize_(blockSize),
      stretchFrames_(blockSize * stretchBlocks),
      threads_(threads),
      output_(output) {
  summary_.blockSize = blockSize;
  summary_.sampleRate = format.nSamplesPerSec;
  summary_.channels = format.nChannels;
  summary_.bitsPerSample = format.wBitsPerSample;
}

FlacStretchEncoder::~FlacStretchEncoder() { Cancel(); }

// Sizes the frame buffer for the worst case: a block of 3584 frames of 16-bit stereo gives 3584 *
// 2 * 17 / 8 = 15232 bytes, plus 32, 16 and 6, so 15286.
ErrorCode FlacStretchEncoder::SetUp() {
  const size_t channels = format_.nChannels;
  // A subframe never takes more than its samples verbatim, one bit more for the side channel.
  frameBound_ = size_t{blockSize_} * channels * (format_.wBitsPerSample + 1u) / 8 + kFrameOverhead +
                kSubframeOverhead * channels + kFlacFrameNumberGrowth;
  // A stretch for each worker, one being filled and one put out.
  slotCount_ = threads_ > 1 ? static_cast<size_t>(threads_) + 2 : 1;
  slots_.reset(new (std::nothrow) FlacStretch[slotCount_]);
  renumbered_.reset(new (std::nothrow) uint8_t[frameBound_]);
  if (format_.wBitsPerSample == 8) signedBytes_.reset(new (std::nothrow) uint8_t[size_t{kChunkFrames} * channels]);
  if (slots_ == nullptr || renumbered_ == nullptr || (format_.wBitsPerSample == 8 && signedBytes_ == nullptr)) {
    return kErrOutOfMemory;
  }
  return kNoError;
}

FlacStretch& FlacStretchEncoder::Slot(uint64_t sequence) { return slots_[sequence % slotCount_]; }

namespace {

bool AllocateStretch(FlacStretch& stretch, const PcmFormat& format, uint32_t frames, uint32_t blocks,
                     size_t frameOverhead) {
  const size_t channels = format.nChannels;
  stretch.encodedCapacity = size_t{frames} * channels * (format.wBitsPerSample + 1u) / 8 + blocks * frameOverhead;
  stretch.frameCapacity = blocks;
  stretch.pcm.reset(new (std::nothrow) uint8_t[size_t{frames} * format.nBlockAlign]);
  stretch.encoded.reset(new (std::nothrow) uint8_t[stretch.encodedCapacity]);
  stretch.frameBytes.reset(new (std::nothrow) uint32_t[blocks]);
  return stretch.pcm != nullptr && stretch.encoded != nullptr && stretch.frameBytes != nullptr;
}

}  // namespace

ErrorCode FlacStretchEncoder::Take(const uint8_t* pcm, uint32_t frames) {
  if (failure_ != kNoError) return failure_;
  const uint32_t frameBytes = format_.nBlockAlign;
  if (signedBytes_ != nullptr) {
    // 8-bit samples are summed as FLAC holds them: signed.
    const size_t bytes = size_t{frames} * frameBytes;
    for (size_t at = 0; at < bytes;) {
      const size_t piece = std::min<size_t>(bytes - at, size_t{kChunkFrames} * frameBytes);
      // Flipping the top bit subtracts 128: 0 becomes -128, 128 becomes 0 and 255 becomes 127.
      for (size_t i = 0; i < piece; ++i) signedBytes_[i] = pcm[at + i] ^ 0x80;
      md5_.Update(signedBytes_.get(), piece);
      at += piece;
    }
  } else {
    md5_.Update(pcm, size_t{frames} * frameBytes);
  }
  summary_.totalSamples += frames;
  const uint32_t blocks = stretchFrames_ / blockSize_;
  while (frames > 0) {
    // A full stretch is handed on once more comes: a stream of one stretch
    // starts no threads.
    if (slots_ != nullptr && Slot(submitted_).frames == stretchFrames_) {
      if (const ErrorCode code = Submit(false)) return code;
    }
    FlacStretch& stretch = Slot(submitted_);
    if (stretch.pcm == nullptr && !AllocateStretch(stretch, format_, stretchFrames_, blocks,
                                                   kFrameOverhead + kSubframeOverhead * format_.nChannels)) {
      // The failure sticks, so no later Take or Finish meets a slot whose pcm was allocated but
      // whose other buffers were not.
      return failure_ = kErrOutOfMemory;
    }
    const uint32_t taken = std::min(frames, stretchFrames_ - stretch.frames);
    std::memcpy(stretch.pcm.get() + size_t{stretch.frames} * frameBytes, pcm, size_t{taken} * frameBytes);
    stretch.frames += taken;
    pcm += size_t{taken} * frameBytes;
    frames -= taken;
  }
  return kNoError;
}

// Encodes the stretch at once when there are no workers, else queues it. The code returned can
// belong to an earlier stretch, because encoding failures surface only when a stretch's turn to be
// put out comes.
ErrorCode FlacStretchEncoder::Submit(bool last) {
  FlacStretch& stretch = Slot(submitted_);
  stretch.done = false;
  stretch.failure = kNoError;
  // More is coming: worth the threads.
  if (!last && !workersTried_ && threads_ > 1) StartWorkers();
  if (workers_.empty()) {
    if (ownCoder_ == nullptr) {
      ownCoder_.reset(new (std::nothrow) FlacStretchCoder);
      if (ownCoder_ == nullptr || !ownCoder_->SetUp(format_.nChannels)) return failure_ = kErrOutOfMemory;
    }
    EncodeStretch(*ownCoder_, stretch);
    stretch.done = true;
    ++submitted_;
  } else {
    {
      // Workers test submitted_ while waiting, so it changes under the lock; this also makes the
      // samples and the reset fields visible to the worker that takes the stretch.
      std::lock_guard<std::mutex> hold(lock_);
      ++submitted_;
    }
    queued_.notify_one();
  }
  // The slot filled next must be put out first.
  return PutOutFinished(submitted_ >= slotCount_ ? submitted_ - slotCount_ + 1 : 0);
}

// Puts out stretches in order, waiting for those numbered below waitThrough and stopping at the
// first unfinished one from there on. With 4 threads there are 6 slots; once submitted_ is 6,
// Submit passes 1, as stretch 0 must leave before stretch 6 takes its slot.
ErrorCode FlacStretchEncoder::PutOutFinished(uint64_t waitThrough) {
  while (putOut_ < submitted_) {
    FlacStretch& stretch = Slot(putOut_);
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (!stretch.done) {
        if (putOut_ >= waitThrough) return kNoError;
        finished_.wait(hold, [&] { return stretch.done; });
      }
    }
    const ErrorCode code = stretch.failure != kNoError ? stretch.failure : PutOut(stretch);
    if (code != kNoError) {
      failure_ = code;
      Cancel();
      return code;
    }
    stretch.frames = 0;
    ++putOut_;
  }
  return kNoError;
}

// Each stretch's encoder counts its frames from 0, so they get the stream's running number here.
// The sizes in the summary are those after renumbering: a frame going from number 0 to 128 grows
// by one byte.
ErrorCode FlacStretchEncoder::PutOut(FlacStretch& stretch) {
  const uint8_t* frame = stretch.encoded.get();
  for (uint32_t i = 0; i < stretch.frameCount; ++i) {
    const size_t bytes = stretch.frameBytes[i];
    if (bytes + kFlacFrameNumberGrowth > frameBound_) return kErrWriteFile;
    const size_t renumbered = RenumberFlacFrame(frame, bytes, frameNumber_, renumbered_.get());
    if (renumbered == 0) return kErrWriteFile;
    const uint32_t size = static_cast<uint32_t>(renumbered);
    if (summary_.minFrameBytes == 0 || size < summary_.minFrameBytes) summary_.minFrameBytes = size;
    summary_.maxFrameBytes = std::max(summary_.maxFrameBytes, size);
    if (!output_.PutFrame(renumbered_.get(), renumbered)) return kErrWriteFile;
    ++frameNumber_;
    frame += bytes;
  }
  return kNoError;
}

// Encodes the stretch as a stream of its own; the outcome reaches PutOutFinished through
// stretch.failure. Settings are applied each time because finishing the encoder resets them.
bool FlacStretchEncoder::EncodeStretch(FlacStretchCoder& coder, FlacStretch& stretch) {
  stretch.encodedBytes = 0;
  stretch.frameCount = 0;
  FLAC__StreamEncoder* encoder = coder.encoder;
  // The MD5 is the whole stream's, summed as the samples come.
  if (!ApplyFlacSettings(encoder, format_, compressionLevel_) || !SkipFlacEncoderMd5(encoder)) {
    stretch.failure = kErrUnsupportedLayout;
    return false;
  }
  if (FLAC__stream_encoder_init_stream(encoder, CollectFrame, nullptr, nullptr, nullptr, &stretch) !=
      FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    stretch.failure = EncoderFailure(encoder);
    FLAC__stream_encoder_finish(encoder);
    return false;
  }
  const uint32_t channels = format_.nChannels;
  const uint8_t* pcm = stretch.pcm.get();
  bool encoded = true;
  for (uint32_t frames = stretch.frames; frames > 0 && encoded && !cancelled_.load(std::memory_order_relaxed);) {
    const uint32_t chunk = std::min(frames, kChunkFrames);
    WidenSamples(pcm, chunk * channels, format_.wBitsPerSample, coder.samples.get());
    encoded = FLAC__stream_encoder_process_interleaved(encoder, coder.samples.get(), chunk);
    pcm += size_t{chunk} * format_.nBlockAlign;
    frames -= chunk;
  }
  // The state is read before finishing, which can reset it.
  if (!encoded) stretch.failure = EncoderFailure(encoder);
  // Finishing also returns the encoder to be set up for the next stretch.
  if (!FLAC__stream_encoder_finish(encoder) && encoded) stretch.failure = EncoderFailure(encoder);
  return stretch.failure == kNoError;
}

// Submits the partly filled stretch, if there is one, and waits for all that are queued. The MD5
// reaches the summary only here, so the summary is not complete before.
ErrorCode FlacStretchEncoder::Finish() {
  if (failure_ != kNoError) return failure_;
  if (slots_ != nullptr && Slot(submitted_).frames > 0) {
    if (const ErrorCode code = Submit(true)) return code;
  }
  const ErrorCode code = PutOutFinished(submitted_);
  StopWorkers();
  md5_.Final(summary_.md5);
  return code;
}

// The flag goes up first, so that workers drop the queue and stop at their next chunk rather than
// encode everything before the join.
void FlacStretchEncoder::Cancel() {
  cancelled_ = true;
  StopWorkers();
}

void FlacStretchEncoder::Work(void* self) { static_cast<FlacStretchEncoder*>(self)->RunWorker(); }

void FlacStretchEncoder::RunWorker() {
  FlacStretchCoder coder;
  const bool ready = coder.SetUp(format_.nChannels);
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [&] { return quitting_ || taken_ < submitted_; });
    // Quitting alone does not end a worker while stretches are queued; cancelling does.
    if (taken_ == submitted_ || cancelled_) return;
    FlacStretch& stretch = Slot(taken_++);
    hold.unlock();
    // A worker without an encoder still takes stretches and fails them; otherwise the calling
    // thread could wait for done forever.
    if (ready) {
      EncodeStretch(coder, stretch);
    } else {
      stretch.failure = kErrOutOfMemory;
    }
    hold.lock();
    stretch.done = true;
    finished_.notify_all();
  }
}

void FlacStretchEncoder::StartWorkers() {
  workersTried_ = true;
  // Submit calls this before it advances submitted_, so the first worker begins with the stretch
  // at hand. No thread runs yet, so the lock is not needed.
  taken_ = submitted_;
  for (int t = 0; t < threads_; ++t) {
    platform::Thread* thread = platform::ThreadStartJoinable(Work, this);
    if (thread == nullptr) break;  // fewer workers, or the calling thread alone
    workers_.push_back(thread);
  }
}

// A second call, as from the destructor after Finish, does nothing, since the list is empty by
// then. quitting_ changes under the lock so that no worker misses it between its test and its
// sleep.
void FlacStretchEncoder::StopWorkers() {
  if (workers_.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    quitting_ = true;
  }
  queued_.notify_all();
  for (platform::Thread* thread : workers_) platform::ThreadJoin(thread);
  workers_.clear();
}

}  // namespace tonvert
