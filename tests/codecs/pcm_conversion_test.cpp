// The run converters against the one-sample conversion, sample for sample,
// on the values where a vectorised conversion can go wrong: NaN, the
// infinities, the clip points and just past them, halfway values (ties to
// even), and on runs of every length around the vector width.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <limits>
#include <random>
#include <vector>

#include "codecs/pcm_conversion.h"

namespace tonvert::test {
namespace {

std::vector<float> SpecialSamples() {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = {std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::signaling_NaN(),
                          inf,
                          -inf,
                          1.0f,
                          -1.0f,
                          0.0f,
                          -0.0f,
                          std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          3e9f,
                          -3e9f};
  // Around the clip points, in units of the output.
  for (float at : {32767.0f, 32767.5f, 32768.0f, 32766.5f, -32768.0f, -32768.5f, -32769.0f, -32767.5f}) {
    const float x = at / 32768.0f;
    v.push_back(x);
    v.push_back(nextafterf(x, inf));
    v.push_back(nextafterf(x, -inf));
  }
  // Halfway values and their neighbours, on both sides of zero.
  for (int k : {0, 1, 2, 3, 100, 101, 16383, 32765}) {
    for (float sign : {1.0f, -1.0f}) {
      const float x = sign * (k + 0.5f) / 32768.0f;
      v.push_back(x);
      v.push_back(nextafterf(x, inf));
      v.push_back(nextafterf(x, -inf));
    }
  }
  return v;
}

// The special values, then every quarter step over the whole output range
// and past it, then random bit patterns: every float class there is.
std::vector<float> AllSamples() {
  std::vector<float> v = SpecialSamples();
  for (int q = -4 * 32770; q <= 4 * 32770; ++q) v.push_back(static_cast<float>(q) / (4.0f * 32768.0f));
  std::mt19937 random(24);
  for (int i = 0; i < 100000; ++i) {
    const uint32_t bits = random();
    float f;
    static_assert(sizeof f == sizeof bits);
    memcpy(&f, &bits, sizeof f);
    v.push_back(f);
  }
  return v;
}

int16_t At(const std::vector<uint8_t>& bytes, size_t i) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
}

TEST(PcmConversion, FloatRunsMatchTheSampleConversion) {
  const std::vector<float> in = AllSamples();
  std::vector<uint8_t> out(2 * in.size());
  codecs::FloatsToS16(in.data(), in.size(), out.data());
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(At(out, i), codecs::FloatToS16(in[i])) << i << " " << in[i];
}

TEST(PcmConversion, FloatPlanesMatchTheSampleConversion) {
  const std::vector<float> left = AllSamples();
  std::vector<float> right(left.rbegin(), left.rend());
  std::vector<uint8_t> out(4 * left.size());
  codecs::FloatPlanesToS16(left.data(), right.data(), left.size(), out.data());
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(At(out, 2 * i), codecs::FloatToS16(left[i])) << i << " " << left[i];
    ASSERT_EQ(At(out, 2 * i + 1), codecs::FloatToS16(right[i])) << i << " " << right[i];
  }
  // One plane twice: a mono frame in both channels.
  codecs::FloatPlanesToS16(left.data(), left.data(), left.size(), out.data());
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(At(out, 2 * i), codecs::FloatToS16(left[i])) << i;
    ASSERT_EQ(At(out, 2 * i + 1), codecs::FloatToS16(left[i])) << i;
  }
}

// Every length from none to past two vectors, from an unaligned start: the
// tail is converted, and nothing is written past the run.
TEST(PcmConversion, RunsOfEveryLengthStopAtTheirEnd) {
  const std::vector<float> special = SpecialSamples();
  std::vector<int16_t> whole(special.size());
  for (size_t i = 0; i < special.size(); ++i) whole[i] = static_cast<int16_t>(i * 977 - 20000);
  for (size_t n = 0; n <= 35; ++n) {
    SCOPED_TRACE(n);
    const float* f = special.data() + 1;
    const int16_t* s = whole.data() + 1;
    std::vector<uint8_t> runs(2 * n + 3, 0xA5), planes(4 * n + 3, 0xA5), copies(2 * n + 3, 0xA5),
        pairs(4 * n + 3, 0xA5);
    codecs::FloatsToS16(f, n, runs.data() + 1);
    codecs::FloatPlanesToS16(f, f + 2, n, planes.data() + 1);
    codecs::S16ToS16(s, n, copies.data() + 1);
    codecs::S16PlanesToS16(s, s + 2, n, pairs.data() + 1);
    for (const std::vector<uint8_t>* b : {&runs, &planes, &copies, &pairs}) {
      EXPECT_EQ(b->front(), 0xA5);
      EXPECT_EQ((*b)[b->size() - 2], 0xA5);
      EXPECT_EQ(b->back(), 0xA5);
    }
    const std::vector<uint8_t> r(runs.begin() + 1, runs.end()), p(planes.begin() + 1, planes.end()),
        c(copies.begin() + 1, copies.end()), q(pairs.begin() + 1, pairs.end());
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(At(r, i), codecs::FloatToS16(f[i]));
      EXPECT_EQ(At(p, 2 * i), codecs::FloatToS16(f[i]));
      EXPECT_EQ(At(p, 2 * i + 1), codecs::FloatToS16(f[i + 2]));
      EXPECT_EQ(At(c, i), s[i]);
      EXPECT_EQ(At(q, 2 * i), s[i]);
      EXPECT_EQ(At(q, 2 * i + 1), s[i + 2]);
    }
  }
}

}  // namespace
}  // namespace tonvert::test
