/*
 * Compares a stream description with the expected values using non-fatal checks, so one call
 * reports mismatches together.
 */
#include "tests/support/stream_expect.h"

#include <gtest/gtest.h>

namespace tonvert::test {

void ExpectStream(const StreamInfo& info, const ExpectedStream& e) {
  // The STREQ form compares text; EXPECT_EQ would compare addresses.
  EXPECT_STREQ(info.codecName, e.codec);
  EXPECT_STREQ(info.interleaverId, e.interleaver);
  EXPECT_EQ(info.interleaveFactor, e.interleaveFactor);
  EXPECT_EQ(info.frameSize, e.frameSize);
  EXPECT_EQ(info.subPacketSize, e.subPacketSize);
  EXPECT_EQ(info.sampleRate, e.sampleRate);
  EXPECT_EQ(info.bitsPerSample, e.bitsPerSample);
  EXPECT_EQ(info.channels, e.channels);
}

}  // namespace tonvert::test
