// Runs of random bytes written over representative places of .rm files: a
// 14.4 stream of ffmpeg's encoder and muxer (a quiet tone), and interleaved
// 28.8 and sipr streams made as the mutant campaign makes them. For each:
// the conversion succeeds and says the source is damaged; it writes no more
// than the clean file and loses no more than the packets or groups the run
// covers; and in the quiet tone no more samples lie above four times the
// clean file's peak than ffmpeg's decoding of the same file has: a packet
// whose header the run reaches is not decoded. (The campaign's random frames of 28.8
// and sipr play near full scale, so no loudness bound tells anything there.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/codecs/module_decoding.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// The 16-bit samples of a WAV file of ours.
std::string WavSamples(const std::string& wav) {
  if (wav.size() < 44 || wav.compare(36, 4, "data") != 0) return "";
  return wav.substr(44, Le32At(wav, 40));
}

int Peak(const std::string& s16) {
  int peak = 0;
  for (size_t i = 0; i + 1 < s16.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(Le16At(s16, i)))));
  return peak;
}

size_t LouderThan(const std::string& s16, int level) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < s16.size(); i += 2) count += std::abs(int(int16_t(Le16At(s16, i)))) > level;
  return count;
}

// The offsets of the packet headers of the DATA chunk, by their lengths.
std::vector<size_t> PacketStarts(const std::string& rm) {
  std::vector<size_t> starts;
  for (size_t at = rm.find("DATA") + 18; at + 12 <= rm.size();) {
    const size_t length = (size_t(uint8_t(rm[at + 2])) << 8) | uint8_t(rm[at + 3]);
    if (length < 12) break;
    starts.push_back(at);
    at += length;
  }
  return starts;
}

std::string Overwritten(std::string rm, size_t at, size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  for (size_t i = at; i < at + count && i < rm.size(); ++i) rm[i] = char(random() & 0xFF);
  return rm;
}

struct Converted {
  int status = 0;
  std::string said;
  std::string samples;
  double bytesPerSecond = 0;
};

Converted Convert(const std::string& source) {
  Converted run;
  const std::string wav = ScratchDir() + "/out.wav";
  run.status = RunCommand(Quote(BinDir() + "tonvert-cli") + " convert -f --mode original -o " + Quote(wav) + " " +
                              Quote(source) + " 2>&1 >/dev/null </dev/null",
                          &run.said);
  const std::string bytes = ReadWholeFile(wav);
  run.samples = WavSamples(bytes);
  if (bytes.size() >= 44) run.bytesPerSecond = Le32At(bytes, 28);
  return run;
}

TEST(PeerOverwrittenRuns, LoseOnlyWhatTheyCoverAndAddNoNoise) {
  const std::string dir = ScratchDir();
  const std::string tone = dir + "/lpcj.rm";
  Ffmpeg(
      "-f lavfi -i 'sine=frequency=440:duration=10' -f lavfi -i 'anoisesrc=duration=10:amplitude=0.02:seed=3' "
      "-filter_complex '[0][1]amix=inputs=2,volume=0.5' -ar 8000 -ac 1 -c:a real_144 -y " +
      Quote(tone) + " 2>/dev/null");
  const std::string campaignFile = Quote(ShippedBinDir() + "../tools/make_campaign_file");
  ASSERT_EQ(RunCommand(campaignFile + " sipr 1 " + Quote(dir + "/sipr.rm")), 0);
  ASSERT_EQ(RunCommand(campaignFile + " 28_8 1 " + Quote(dir + "/288.rm")), 0);

  const struct Case {
    const char* what;
    const char* base;
    size_t packet;               // the run starts in this packet (its index)
    size_t offset;               // this many bytes into it
    size_t count;                // bytes overwritten
    double leastLost, mostLost;  // seconds, against the clean file
    bool quiet;                  // a quiet tone: no louder samples than ffmpeg's may come out
  } cases[] = {
      // The header's timestamp, group and flags and the payload's start: the
      // packet's length and stream still read right, but it is not decoded.
      {"a header's tail and its payload", "lpcj.rm", 250, 7, 15, 0.020, 0.020, true},
      {"3,000 bytes from inside a header", "lpcj.rm", 150, 3, 3000, 0.020 * (3000 / 32), 0.020 * (3000 / 32 + 2), true},
      // Nothing tells these bytes from a frame: decoded, as by ffmpeg, and not noticed.
      {"inside a payload", "lpcj.rm", 300, 13, 5, 0.0, 0.0, true},
      // Interleaved streams (sipr 6 packets a group, 28.8 12): a run across two
      // groups' border leaves each more than half there, both decoded.
      {"sipr: a group's last two packets and the next one's start", "sipr.rm", 10, 100, 600, 0.0, 0.0, false},
      {"28.8: a group's last two packets and the next one's first two", "288.rm", 22, 100, 800, 0.0, 0.0, false},
      // Five of a group's six packets and the next one's start: that group alone.
      {"sipr: most of a group and the next one's start", "sipr.rm", 7, 100, 1300, 1.728, 1.728, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string clean = ReadWholeFile(dir + "/" + c.base);
    const std::vector<size_t> starts = PacketStarts(clean);
    ASSERT_GT(starts.size(), c.packet);
    const std::string path = dir + "/mutant.rm";
    WriteWholeFile(path, Overwritten(clean, starts[c.packet] + c.offset, c.count, uint32_t(c.packet * 7919 + c.count)));

    const Converted ours = Convert(path);
    const Converted whole = Convert(dir + "/" + c.base);
    ASSERT_EQ(ours.status, 0) << ours.said;
    ASSERT_EQ(whole.status, 0) << whole.said;
    ASSERT_GT(whole.bytesPerSecond, 0);
    const double seconds = ours.samples.size() / whole.bytesPerSecond;
    const double cleanSeconds = whole.samples.size() / whole.bytesPerSecond;
    EXPECT_LE(seconds, cleanSeconds - c.leastLost + 1e-9) << seconds << " of " << cleanSeconds;
    EXPECT_GE(seconds, cleanSeconds - c.mostLost - 1e-9) << seconds << " of " << cleanSeconds;
    const bool inPayload = c.count < 12;
    EXPECT_EQ(ours.said.find(path + ": damaged: ") != std::string::npos, !inPayload) << ours.said;
    if (!c.quiet) continue;
    const int level = 4 * Peak(whole.samples);
    const std::string peer = Ffmpeg("-i " + Quote(path) + " -f s16le - 2>/dev/null");
    EXPECT_LE(LouderThan(ours.samples, level), LouderThan(peer, level));
  }
}

}  // namespace
}  // namespace tonvert::test
