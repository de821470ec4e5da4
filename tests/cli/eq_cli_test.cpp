// tonvert-cli convert --mode cd --eq "TEXT": the twelve numbers reach the
// resampler in the order of the settings entry.
#include <gtest/gtest.h>

#include <string>

#include "tests/audio/cd_job.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// 30 frames of 600 bytes, 22050 Hz 16-bit mono, for ra32test.so.
std::string Source() {
  test::RaHeader header;
  header.sampleRate = 22050;
  header.frameSize = 600;
  header.codedFrameSize = 600;
  return test::RaFile(header, test::RandomBytes(30 * 600, 9));
}

// The data chunk of the WAV file that `tonvert-cli convert --mode cd ...` writes.
std::string CliData(const std::string& source, const std::string& options, const std::string& name) {
  const std::string output = test::ScratchDir() + "/" + name + ".wav";
  const int status = test::RunCommand(Quote(test::BinDir() + "tonvert-cli") + " convert --mode cd " + options + " -o " +
                                      Quote(output) + " " + Quote(source) + " >/dev/null 2>&1 </dev/null");
  EXPECT_EQ(status, 0) << options;
  const std::string wav = test::ReadWholeFile(output);
  if (wav.size() < 44) return "";
  return wav.substr(44, test::Le32At(wav, 40));
}

std::string DataOf(const std::string& wav) { return wav.size() < 44 ? "" : wav.substr(44, test::Le32At(wav, 40)); }

TEST(EqualizerOption, TheTwelveNumbersReachTheResamplerInEntryOrder) {
  const std::string source = test::WriteFixture("in.ra", Source());

  // preamp, 8 kHz, 60 Hz, 500 Hz, 4 kHz, 2 kHz, 250 Hz, 1 kHz, 175 Hz, 16 kHz, 100 Hz, enabled
  const std::string on = CliData(source, "--eq '58 62 74 44 38 66 53 33 57 28 71 1'", "on");
  EqualizerSettings& settings = test::FrontEnd().equalizer;
  settings.preampPosition = 58;
  const int position[kBandCount] = {74, 71, 57, 53, 44, 33, 66, 38, 62, 28};  // from 60 Hz up
  for (int band = 0; band < kBandCount; ++band) settings.bandPosition[band] = position[band];
  settings.enabled = true;
  test::FrontEnd().curveDirty = true;
  const std::string inProcess = DataOf(test::ConvertForCdInProcess("direct", Source()));
  ASSERT_FALSE(inProcess.empty());
  EXPECT_EQ(on, inProcess);

  // Off, the positions change nothing; the default is all 50 and off.
  const std::string plain = CliData(source, "", "plain");
  EXPECT_NE(on, plain);
  EXPECT_EQ(CliData(source, "--eq '58 62 74 44 38 66 53 33 57 28 71 0'", "off"), plain);
  EXPECT_EQ(CliData(source, "--eq '50 50 50 50 50 50 50 50 50 50 50 0'", "default"), plain);
  // Any nonzero twelfth number is on.
  EXPECT_EQ(CliData(source, "--eq '58 62 74 44 38 66 53 33 57 28 71 2'", "two"), on);
}

// The named form sets the bands it names, leaves the others neutral and turns
// the equalizer on: it gives what the same positions in entry order give.
TEST(EqualizerOption, TheNamedFormEqualsTheEntryWithTheSamePositions) {
  const std::string source = test::WriteFixture("in.ra", Source());
  const std::string all =
      CliData(source, "--eq 'preamp=58 60=74 100=71 175=57 250=53 500=44 1k=33 2k=66 4k=38 8k=62 16k=28'", "named");
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all, CliData(source, "--eq '58 62 74 44 38 66 53 33 57 28 71 1'", "entry"));
  // In any order; the bands not named are neutral.
  const std::string some = CliData(source, "--eq '16k=40 preamp=60 1k=70'", "some");
  EXPECT_EQ(some, CliData(source, "--eq '60 50 50 50 50 50 50 70 50 40 50 1'", "some-entry"));
  EXPECT_NE(some, CliData(source, "", "plain"));
}

}  // namespace
}  // namespace tonvert
