// How a source is graded by what was lost: header fields that only disagree
// with the file are not damage, a source without audio warns, and no broken
// size or count ends a job with no audio and nothing said.
#include <gtest/gtest.h>

#include <functional>

#include "engine/damage_text.h"
#include "engine/identify.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

constexpr size_t kFrame = 20;
constexpr size_t kFrames = 40;

test::RaHeader TestHeader() {
  test::RaHeader header;
  header.bitRateValue = 60000;  // 1000 bytes a second
  return header;
}

std::string Audio() { return test::RandomBytes(kFrames * kFrame, 21); }

std::vector<test::RmPacket> Packets(uint16_t stream = 0) { return test::FramesToPackets(stream, Audio(), kFrame); }

// A .rm file laid out as muxers write it: header chunks, the packets, an index.
std::string Rm(const std::vector<test::RmPacket>& packets, std::optional<uint32_t> count = {}) {
  return test::RmFile()
      .Rmf(5)
      .Prop(static_cast<uint32_t>(packets.size()))
      .Cont("title", "author", "(c)")
      .AudioMdpr(0, TestHeader())
      .Data(packets, count)
      .Chunk("INDX", test::Bytes().BE32(0).BE16(0).BE32(0).str())
      .str();
}

struct Converted {
  JobOutcome outcome = JobOutcome::None;
  uint64_t pcmBytes = 0;  // in the WAV's data chunk
  SourceDamage damage;    // the job's
  SourceDamage found;     // a Load's
  StreamInfo info{};
  std::string warning;  // after the job
  std::string note;     // after the Load
};

Converted Convert(const std::string& bytes) {
  Converted c;
  const std::string source = test::WriteFixture("in.rm", bytes);
  const std::string output = test::ScratchDir() + "/out.wav";
  test::FrontEndRecord record;
  if (!test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record)) return c;
  c.outcome = test::FrontEnd().jobResult.outcome;
  c.damage = test::FrontEnd().jobResult.damage;
  c.warning = DamageWarning("in", c.damage);
  const std::string wav = test::ReadWholeFile(output);
  if (c.outcome == JobOutcome::Succeeded && wav.size() >= 44) c.pcmBytes = test::Le32At(wav, 40);
  if (IdentifySourceFile(source.c_str(), c.info, &c.found)) c.note = FoundDamageWarning("in", c.found, c.info);
  return c;
}

// The first byte of the chunk with this id.
size_t ChunkAt(const std::string& bytes, const char* id) { return bytes.find(id); }

void AddBE32(std::string& bytes, size_t at, int64_t delta) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  value = static_cast<uint32_t>(value + delta);
  for (int i = 3; i >= 0; --i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}

// Nothing lost: the header only disagrees with the file. A job says nothing
// and delivers all the audio; a Load notes it in one line without a word of
// damage.
TEST(SourceGrade, HeaderFieldsThatDisagreeWithTheFileAreNotDamage) {
  test::HeldTestModule module;
  ASSERT_TRUE(module.loaded());
  const std::string whole = Rm(Packets());
  // As ffmpeg's muxer writes it: the DATA size runs 10 bytes past the end of the file.
  std::string pastEnd = test::RmFile().Rmf(5).Prop(kFrames).AudioMdpr(0, TestHeader()).Data(Packets()).str();
  AddBE32(pastEnd, ChunkAt(pastEnd, "DATA") + 4, 10);
  test::RaHeader small = TestHeader();
  small.audioBytes = 100;
  const struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"DATA size past the end of the file", pastEnd},
      {"packet count one too small", Rm(Packets(), kFrames - 1)},
      {"packet count a hundred too small", Rm(Packets(), 0)},
      {"packet count one too big, an index after the packets", Rm(Packets(), kFrames + 1)},
      {".ra audio bytes counting 100 of 800", test::RaFile(small, Audio())},
      {".ra header size past the end of the file",
       [] {
         test::RaHeader far = TestHeader();
         far.headerSize = 1u << 20;
         return test::RaFile(far, Audio());
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted run = Convert(c.bytes);
    EXPECT_EQ(run.outcome, JobOutcome::Succeeded);
    EXPECT_EQ(run.pcmBytes, kFrames * kFrame * 2);
    EXPECT_EQ(GradeOf(run.damage), SourceGrade::HeaderFault);
    EXPECT_FALSE(IsDamaged(run.damage));
    EXPECT_EQ(run.warning, "");
    EXPECT_EQ(GradeOf(run.found), SourceGrade::HeaderFault);
    EXPECT_NE(run.note.find("in: header disagrees with the file ("), std::string::npos) << run.note;
    EXPECT_EQ(run.note.find("damage"), std::string::npos) << run.note;
  }
  const Converted clean = Convert(whole);
  EXPECT_EQ(GradeOf(clean.damage), SourceGrade::Whole);
  EXPECT_EQ(clean.warning + clean.note, "");
}

// A header without audio warns on every path, .ra and .rm alike; so does a
// job whose packets decode to nothing.
TEST(SourceGrade, NoAudioAtAllIsAWarningOfItsOwn) {
  test::HeldTestModule module;
  ASSERT_TRUE(module.loaded());
  const std::string headerOnlyRm =
      test::RmFile().Rmf(3).Prop(0).Cont("title", "author", "(c)").AudioMdpr(0, TestHeader()).str();
  test::RaHeader announced = TestHeader();
  announced.audioBytes = 800;
  const struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {".rm of header chunks only", headerOnlyRm},
      {".rm with an empty DATA chunk", Rm({})},
      {".ra of a header only", test::RaFile(TestHeader(), "")},
      {".ra of a header announcing 800 bytes", test::RaFile(announced, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Converted run = Convert(c.bytes);
    EXPECT_EQ(run.outcome, JobOutcome::Succeeded);
    EXPECT_EQ(run.pcmBytes, 0u);
    EXPECT_EQ(GradeOf(run.damage), SourceGrade::NoAudio);
    EXPECT_EQ(run.warning, "in: no audio: the file holds no audio data");
    EXPECT_EQ(GradeOf(run.found), SourceGrade::NoAudio);
    EXPECT_EQ(run.note, "in: no audio: the file holds no audio data");
  }
  // Packets of empty payloads: a source with packets but nothing to decode.
  std::vector<test::RmPacket> empty = Packets();
  for (test::RmPacket& packet : empty) packet.payload.clear();
  const Converted run = Convert(Rm(empty));
  EXPECT_EQ(GradeOf(run.damage), SourceGrade::NoAudio);
  EXPECT_NE(run.warning.find("in: no audio: "), std::string::npos);
}

// Of two accepted audio streams, the one that holds packets is converted,
// whichever the chunk order selects.
TEST(SourceGrade, TheAudioStreamThatHoldsPacketsIsChosen) {
  test::HeldTestModule module;
  ASSERT_TRUE(module.loaded());
  for (bool contentFirst : {false, true}) {
    SCOPED_TRACE(contentFirst ? "description first" : "no description");
    test::RmFile rm;
    rm.Rmf(4).Prop(kFrames);
    if (contentFirst) rm.Cont("t", "a", "c");
    // The description first selects the first stream, no description the last.
    if (contentFirst) {
      rm.AudioMdpr(1, TestHeader()).AudioMdpr(0, TestHeader());
    } else {
      rm.AudioMdpr(0, TestHeader()).AudioMdpr(1, TestHeader());
    }
    const Converted run = Convert(rm.Data(Packets(0)).str());
    EXPECT_EQ(run.info.audioStream, 0);
    EXPECT_EQ(run.pcmBytes, kFrames * kFrame * 2);
    EXPECT_EQ(run.warning, "");
  }
}

// Header and chunk size fields and counts off by 1, 4 and 100 either way,
// and a second audio stream without packets: every mutant either fails, or
// warns, or delivers at least 95 % of the audio; none ends with no audio and
// nothing said.
TEST(SourceGrade, NoMutantEndsSilentlyEmpty) {
  test::HeldTestModule module;
  ASSERT_TRUE(module.loaded());
  const std::string rm = Rm(Packets());
  const std::string ra = test::RaFile(TestHeader(), Audio());
  struct Field {
    const char* what;
    const std::string* file;
    std::function<size_t(const std::string&)> offset;
  };
  const auto chunkField = [](const char* id, size_t within) {
    return [id, within](const std::string& bytes) { return ChunkAt(bytes, id) + within; };
  };
  const auto fixed = [](size_t at) { return [at](const std::string&) { return at; }; };
  const size_t mdprTypeLength = ChunkAt(rm, "MDPR") + 10 + 2 + 28 + 1 + 12 + 1 + 20;  // name, MIME type
  const Field fields[] = {
      {".RMF size", &rm, chunkField(".RMF", 4)},
      {"PROP size", &rm, chunkField("PROP", 4)},
      {"CONT size", &rm, chunkField("CONT", 4)},
      {"MDPR size", &rm, chunkField("MDPR", 4)},
      {"MDPR type-specific length", &rm, fixed(mdprTypeLength)},
      {"DATA size", &rm, chunkField("DATA", 4)},
      {"DATA packet count", &rm, chunkField("DATA", 10)},
      {"INDX size", &rm, chunkField("INDX", 4)},
      {".ra data size", &ra, fixed(12)},
      {".ra header size", &ra, fixed(18)},
      {".ra audio bytes", &ra, fixed(28)},
  };
  const uint64_t all = kFrames * kFrame * 2;
  for (const Field& field : fields) {
    for (int64_t delta : {-100, -4, -1, 1, 4, 100}) {
      SCOPED_TRACE(std::string(field.what) + " " + std::to_string(delta));
      std::string bytes = *field.file;
      AddBE32(bytes, field.offset(bytes), delta);
      const Converted run = Convert(bytes);
      if (run.outcome != JobOutcome::Succeeded) continue;  // refused: said
      EXPECT_TRUE(run.pcmBytes * 100 >= all * 95 || !run.warning.empty())
          << run.pcmBytes << " of " << all << " bytes, nothing said";
      EXPECT_FALSE(run.pcmBytes == 0 && run.warning.empty());
    }
  }
  // A second audio stream after the first, without packets.
  const std::string twoStreams =
      test::RmFile().Rmf(4).Prop(kFrames).AudioMdpr(0, TestHeader()).AudioMdpr(1, TestHeader()).Data(Packets(0)).str();
  EXPECT_EQ(Convert(twoStreams).pcmBytes, all);
}

}  // namespace
}  // namespace tonvert
