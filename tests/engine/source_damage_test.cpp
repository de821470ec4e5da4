// The damage report of a job and of a Load, and its one-line text.
#include <gtest/gtest.h>

#include "engine/damage_text.h"
#include "engine/identify.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

constexpr size_t kFrame = 20;

// 16-bit mono at 8000 Hz for ra32test.so: a frame of 20 bytes gives 20
// samples, 2.5 ms.
test::RaHeader TestHeader() {
  test::RaHeader header;
  header.bitRateValue = 60000;  // 8000 bit/s: 1000 bytes a second
  return header;
}

// Packets are written as given, so a caller can spoil one before the file is built.
std::string Rm(const std::vector<test::RmPacket>& packets) {
  return test::RmFile().Rmf().Prop().AudioMdpr(0, TestHeader()).Data(packets).str();
}

std::vector<test::RmPacket> TenPackets() { return test::FramesToPackets(0, test::RandomBytes(10 * kFrame, 3), kFrame); }

// Both byte counts are compressed source bytes, not PCM; their difference is the audio lost.
struct DamageCase {
  const char* what;
  std::string source;
  bool damaged;
  uint32_t regionsSkipped;
  bool endsEarly;
  uint64_t convertedBytes;
  uint64_t announcedBytes;
};

std::vector<DamageCase> Cases() {
  std::vector<test::RmPacket> broken = TenPackets();
  // The reader refuses this one packet and picks up again at the next: one region skipped, 200 -
  // 20 = 180 bytes converted, and no early end.
  broken[3].version = 9;
  test::RaHeader cut = TestHeader();
  // The header promises 200 bytes but only six frames, 120 bytes, follow. Nothing is skipped; the
  // source just ends early.
  cut.audioBytes = 10 * kFrame;
  return {
      {"whole .rm", Rm(TenPackets()), false, 0, false, 200, 200},
      {"a broken packet", Rm(broken), true, 1, false, 180, 200},
      {"a .ra cut short", test::RaFile(cut, test::RandomBytes(6 * kFrame, 4)), true, 0, true, 120, 200},
  };
}

// A damaged source succeeds; its result says what was skipped and how much
// of the announced audio was converted, in bytes and seconds.
TEST(SourceDamage, TheJobResultCarriesWhatTheReadersFound) {
  test::HeldTestModule module;
  ASSERT_TRUE(module.loaded());
  for (const DamageCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string source = test::WriteFixture("in", c.source);
    const std::string output = test::ScratchDir() + "/out.wav";
    test::FrontEndRecord record;
    ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
    const JobResult& result = test::FrontEnd().jobResult;
    EXPECT_EQ(result.outcome, JobOutcome::Succeeded);
    const SourceDamage& damage = result.damage;
    EXPECT_EQ(IsDamaged(damage), c.damaged);
    EXPECT_EQ(damage.regionsSkipped, c.regionsSkipped);
    EXPECT_EQ(damage.endsEarly, c.endsEarly);
    EXPECT_EQ(damage.audioBytesConverted, c.convertedBytes);
    EXPECT_EQ(damage.audioBytesAnnounced, c.announcedBytes);
    const std::string wav = test::ReadWholeFile(output);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(test::Le32At(wav, 40), c.convertedBytes * 2);  // the WAV is complete
    EXPECT_DOUBLE_EQ(damage.secondsConverted, c.convertedBytes * 2 / 16000.0);
    EXPECT_DOUBLE_EQ(damage.secondsAnnounced, c.announcedBytes * 2 / 16000.0);

    // A Load finds the same, with seconds at the nominal rate.
    StreamInfo info;
    SourceDamage found;
    ASSERT_TRUE(IdentifySourceFile(source.c_str(), info, &found));
    EXPECT_EQ(IsDamaged(found), c.damaged);
    EXPECT_EQ(found.regionsSkipped, c.regionsSkipped);
    EXPECT_EQ(found.audioBytesAnnounced, c.announcedBytes);
  }
}

// A frame the codec refuses (the test module refuses one that begins with
// "reject") is audio lost: the source is damaged, the announced length
// counts the frame, and the line says so.
TEST(SourceDamage, AFrameTheCodecRefusesIsAudioLost) {
  test::HeldTestModule module;
  ASSERT_TRUE(module.loaded());
  std::vector<test::RmPacket> packets = TenPackets();
  packets[4].payload.replace(0, 6, "reject");
  const std::string source = test::WriteFixture("in.rm", Rm(packets));
  test::FrontEndRecord record;
  ASSERT_TRUE(
      test::RunJob(source, test::ScratchDir() + "/out.wav", OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  const SourceDamage& damage = test::FrontEnd().jobResult.damage;
  EXPECT_EQ(GradeOf(damage), SourceGrade::Damaged);
  EXPECT_DOUBLE_EQ(damage.secondsLostInFrames, kFrame / 8000.0);
  EXPECT_DOUBLE_EQ(damage.secondsConverted, 9 * kFrame / 8000.0);
  EXPECT_DOUBLE_EQ(damage.secondsAnnounced, 10 * kFrame / 8000.0);
  EXPECT_EQ(DamageWarning("in.rm", damage),
            "in.rm: damaged: 0.003 s of frames not decodable, 0.0 s of 0.0 s converted");
}

TEST(SourceDamage, OneLineSaysWhatWasLost) {
  SourceDamage whole;
  EXPECT_EQ(DamageWarning("a.rm", whole), "");
  SourceDamage one;
  one.regionsSkipped = 1;
  one.secondsConverted = 15.24;
  one.secondsAnnounced = 20;
  EXPECT_EQ(DamageWarning("a.rm", one), "a.rm: damaged: 1 region skipped, 15.2 s of 20.0 s converted");
  SourceDamage many;
  many.regionsSkipped = 3;
  many.chunksMisSized = 1;
  many.groupsPartial = 2;
  many.groupsDropped = 5;
  many.endsEarly = true;
  many.secondsConverted = 1.5;
  EXPECT_EQ(DamageWarning("b.rm", many),
            "b.rm: damaged: 3 regions skipped, 1 DATA chunk of wrong size, 2 groups incomplete, 5 groups left out, "
            "ends early, 1.5 s converted");
  StreamInfo info{};
  info.bitRate = 8000;
  many.audioBytesFound = 1500;
  many.audioBytesAnnounced = 3000;
  EXPECT_EQ(FoundDamageWarning("b.rm", many, info),
            "b.rm: damaged: 3 regions skipped, 1 DATA chunk of wrong size, 2 groups incomplete, 5 groups left out, "
            "ends early, 1.5 s of 3.0 s readable");
  SourceDamage frames;
  frames.secondsLostInFrames = 0.75;
  frames.secondsConverted = 19.25;
  frames.secondsAnnounced = 20;
  EXPECT_EQ(DamageWarning("c.rm", frames), "c.rm: damaged: 0.8 s of frames not decodable, 19.2 s of 20.0 s converted");
}

}  // namespace
}  // namespace tonvert
