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
  void Write(const uint8_t* pcm, uint32_t count) override {
    WriteOutput(out, pcm, count);
    written += count;
  }
  void Finish(StreamEnd) override {
    const uint8_t pad = 0;
    if (padsToEven && written % 2 == 1) WriteOutput(out, &pad, 1);
  }
  void Abandon() override {}
};

}  // namespace tonvert::test
