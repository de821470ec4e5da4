#pragma once
// The end of a job's file chain without the WAV header and INFO list: the
// PCM as it comes, counted, and (when asked) the pad byte that makes it even.

#include <cstdint>

#include "core/pcm_sink.h"
#include "platform/file.h"
#include "sinks/sink.h"

namespace tonvert::test {

struct PcmFileSink : PcmSink {
  platform::File* out;
  bool padsToEven;
  uint64_t written = 0;

  explicit PcmFileSink(platform::File* file, bool pad = false) : out(file), padsToEven(pad) {}
  ErrorCode Write(const uint8_t* pcm, uint32_t count) override {
    if (const ErrorCode code = WriteOutput(out, pcm, count)) return code;
    written += count;
    return kNoError;
  }
  ErrorCode Finish(StreamEnd) override {
    const uint8_t pad = 0;
    return padsToEven && written % 2 == 1 ? WriteOutput(out, &pad, 1) : kNoError;
  }
  void Abandon() override {}
};

}  // namespace tonvert::test
