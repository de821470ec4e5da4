/*
 * Turns the file layer's success flags into error codes, and gathers small writes in a buffer that
 * goes out once the next write does not fit. The last bytes wait for the caller's Flush.
 */
#include "sinks/sink.h"

#include <cstring>

#include "platform/file.h"

namespace tonvert {
namespace {

constexpr size_t kGatherBytes = 256 * 1024;

}  // namespace

ErrorCode WriteOutput(platform::File* output, const void* bytes, uint32_t count) {
  if (count == 0) return kNoError;
  return platform::FileWrite(output, bytes, count) ? kNoError : kErrWriteFile;
}

ErrorCode SeekOutput(platform::File* output, int64_t position) {
  return platform::FileSeek(output, position, platform::SeekOrigin::Begin) ? kNoError : kErrWriteFile;
}

GatheredOutput::GatheredOutput(platform::File* output) : output_(output), pending_(new uint8_t[kGatherBytes]) {}

ErrorCode GatheredOutput::Write(const void* bytes, size_t count) {
  // Flushing first keeps the file in order, even when this write bypasses the buffer: with 200 KiB
  // held, 100 KiB more sends the 200 out, then is gathered.
  if (count > kGatherBytes - pendingBytes_) {
    if (const ErrorCode code = Flush()) return code;
  }
  if (count >= kGatherBytes) return platform::FileWrite(output_, bytes, count) ? kNoError : kErrWriteFile;
  std::memcpy(pending_.get() + pendingBytes_, bytes, count);
  pendingBytes_ += count;
  return kNoError;
}

ErrorCode GatheredOutput::Flush() {
  if (pendingBytes_ == 0) return kNoError;
  const size_t count = pendingBytes_;
  pendingBytes_ = 0;
  return platform::FileWrite(output_, pending_.get(), count) ? kNoError : kErrWriteFile;
}

}  // namespace tonvert
