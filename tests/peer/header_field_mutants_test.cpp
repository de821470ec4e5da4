// Files with one header field broken, as the mutant campaign
// (tools/mutant-campaign.py) makes them: where the rest of the file proves
// the field's value, the file converts to the very samples of the whole
// file, and info (and, for a stream field, convert) names the field; where
// nothing proves it, the file is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/codecs/module_decoding.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// After the codec name of an embedded header the peer expects two bytes, one
// byte and a 32-bit length of codec data (none here).
const std::string kAfterCodecName(7, '\0');

struct Converted {
  int status = 0;
  std::string said;  // standard error
  std::string pcm;   // the WAV's data chunk
};

std::string Info(const std::string& source) {
  std::string out;
  RunCommand(Quote(BinDir() + "tonvert-cli") + " info " + Quote(source) + " 2>&1 </dev/null", &out);
  return out;
}

Converted Convert(const std::string& source) {
  const std::string wav = source + ".wav";
  Converted c;
  c.status = RunCommand(Quote(BinDir() + "tonvert-cli") + " convert --mode original -q -f -o " + Quote(wav) + " " +
                            Quote(source) + " 2>&1 >/dev/null </dev/null",
                        &c.said);
  const std::string file = ReadWholeFile(wav);
  if (c.status == 0 && file.size() >= 44 && file.compare(36, 4, "data") == 0) c.pcm = file.substr(44, Le32At(file, 40));
  return c;
}

// ---------------------------------------------------------------------------
// The base files.

std::string LpcJFrames() {
  return Ffmpeg(
      "-f lavfi -i 'sine=frequency=310:duration=2,volume=0.3' -map 0:a -ac 1 -ar 8000 -c:a real_144 "
      "-f data -");
}

RaHeader LpcJHeader() {
  RaHeader h;
  h.codecName = "lpcJ";
  h.frameSize = 20;
  h.codedFrameSize = 20;
  h.bitRateValue = 60000;
  return h;
}

std::string LpcJRa() { return RaFile(LpcJHeader(), LpcJFrames()); }

std::string LpcJRm() {
  const std::vector<RmPacket> packets = FramesToPackets(0, LpcJFrames(), 20, 1, 20);
  RmFile file;
  file.Rmf(3).Prop(static_cast<uint32_t>(packets.size())).AudioMdpr(0, LpcJHeader(), kAfterCodecName).Data(packets);
  return file.str();
}

// sipr flavor 0: six frames of 232 bytes a group, in 29-byte sub-packets.
std::string SiprRm() {
  const RaHeader h = SiprStreamHeader();
  const std::vector<RmPacket> packets = FramesToPackets(0, RandomBytes(232 * 6 * 3, 61), 232, 6, 6 * 8 * 36);
  RmFile file;
  file.Rmf(3).Prop(static_cast<uint32_t>(packets.size())).AudioMdpr(0, h, kAfterCodecName).Data(packets);
  return file.str();
}

// 28.8: groups of 12 frames of 228 bytes, one a packet, the first flagged.
std::string TwentyEightRm() {
  const std::vector<RmPacket> packets = FramesToPackets(0, RandomBytes(12 * 228 * 4, 63), 228, 12, 12 * 6 * 20);
  RmFile file;
  file.Rmf(3).Prop(static_cast<uint32_t>(packets.size()));
  file.AudioMdpr(0, TwentyEightStreamHeader(), kAfterCodecName).Data(packets);
  return file.str();
}

// A dnet stream whose packets hold random bytes, not AC-3 frames.
std::string RandomDnetRm() {
  RaHeader h;
  h.codecName = "dnet";
  h.frameSize = 256;
  h.codedFrameSize = 256;
  h.sampleRate = 48000;
  h.channels = 2;
  const std::vector<RmPacket> packets = FramesToPackets(0, RandomBytes(256 * 40, 62), 256, 1, 32);
  RmFile file;
  file.Rmf(3).Prop(static_cast<uint32_t>(packets.size())).AudioMdpr(0, h, kAfterCodecName).Data(packets);
  return file.str();
}

// ffmpeg's rm muxer: AC-3 (dnet, not interleaved) and AAC LC without codec data.
std::string Muxed(const std::string& encoding) {
  const std::string path = ScratchDir() + "/muxed.rm";
  Ffmpeg("-f lavfi -i 'sine=frequency=440:duration=2,volume=0.3' " + encoding + " -y " + Quote(path));
  return ReadWholeFile(path);
}

std::string Ac3Rm() { return Muxed("-ar 48000 -ac 2 -c:a ac3 -b:a 64k"); }
std::string AacRm() { return Muxed("-ar 44100 -ac 2 -c:a aac -b:a 64k"); }
std::string Ac3SurroundRm() { return Muxed("-ar 48000 -ac 6 -c:a ac3"); }

// ---------------------------------------------------------------------------
// Fields, at their offsets from the RealAudio header's ".ra" 0xFD (version 4).

struct Field {
  const char* name;
  size_t offset;
  int width;
};

constexpr Field kVersion{"version", 4, 2};
constexpr Field kFormatTag{"format tag", 8, 4};
constexpr Field kHeaderVersion{"second version", 16, 2};
constexpr Field kHeaderSize{"header size", 18, 4};
constexpr Field kFlavor{"flavor", 22, 2};
constexpr Field kInterleaveFactor{"interleave factor", 40, 2};
constexpr Field kFrameSize{"frame size", 42, 2};
constexpr Field kSampleRate{"sample rate", 48, 2};
constexpr Field kBitsPerSample{"bits per sample", 52, 2};
constexpr Field kChannels{"channels", 54, 2};

// The file with `delta` added to the field (modulo its width).
std::string WithField(std::string file, const Field& field, int64_t delta) {
  const size_t ra = file.find(".ra\xFD");
  if (ra == std::string::npos) {
    ADD_FAILURE() << "no RealAudio header";
    return file;
  }
  const size_t at = ra + field.offset;
  uint64_t value = 0;
  for (int i = 0; i < field.width; ++i) value = value << 8 | static_cast<uint8_t>(file[at + i]);
  value += static_cast<uint64_t>(delta);
  for (int i = field.width - 1; i >= 0; --i, value >>= 8) file[at + i] = static_cast<char>(value & 0xFF);
  return file;
}

struct Change {
  Field field;
  int64_t delta;
};

struct Mutant {
  const char* base;
  std::string (*make)();
  std::vector<Change> changes;
  const char* said;  // in what tonvert-cli says: the fault it names, or why it refuses
};

std::string Mutated(const Mutant& m, const std::string& whole) {
  std::string file = whole;
  for (const Change& c : m.changes) file = WithField(file, c.field, c.delta);
  return file;
}

std::string Describe(const Mutant& m) {
  std::string text = m.base;
  for (const Change& c : m.changes) text += std::string(", ") + c.field.name + " " + std::to_string(c.delta);
  return text;
}

const char* Extension(const Mutant& m) { return std::string(m.base).find(".ra") != std::string::npos ? ".ra" : ".rm"; }

TEST(HeaderFieldMutants, OneFieldTheFileProvesIsReadPastWithANote) {
  const std::vector<Mutant> mutants = {
      {"14.4 .ra", LpcJRa, {{kVersion, -1}}, "version wrong"},  // version 3, whose header holds none of the rest
      {"14.4 .ra", LpcJRa, {{kHeaderVersion, 1}}, "version wrong"},
      {"14.4 .ra", LpcJRa, {{kFrameSize, -4}}, "frame size wrong"},
      // The audio byte count and the header's texts agree on where the audio begins.
      {"14.4 .ra", LpcJRa, {{kHeaderSize, -1}}, "header size wrong"},
      {"14.4 .ra", LpcJRa, {{kHeaderSize, 4}}, "header size wrong"},
      {"14.4 .ra", LpcJRa, {{kInterleaveFactor, 4}}, "interleave factor wrong"},
      {"14.4 .rm", LpcJRm, {{kVersion, 100}}, "version wrong"},
      {"14.4 .rm", LpcJRm, {{kSampleRate, 4}}, "sample rate wrong"},
      {"14.4 .rm", LpcJRm, {{kChannels, 1}}, "channels wrong"},
      {"sipr .rm", SiprRm, {{kFlavor, 1}}, "flavor wrong"},  // flavor 1's 19-byte sub-packets make no 232-byte frame
      {"sipr .rm", SiprRm, {{kSampleRate, -100}}, "sample rate wrong"},
      {"sipr .rm", SiprRm, {{kFrameSize, -4}}, "frame size wrong"},                      // every packet holds 232 bytes
      {"28.8 .rm", TwentyEightRm, {{kInterleaveFactor, 4}}, "interleave factor wrong"},  // a keyframe every 12
      {"AC-3 .rm", Ac3Rm, {{kBitsPerSample, -1}}, "bits per sample wrong"},
      {"AC-3 .rm", Ac3Rm, {{kInterleaveFactor, 1}}, "interleave factor wrong"},
      // The frames' headers give AC-3's rate and channels.
      {"AC-3 .rm", Ac3Rm, {{kSampleRate, 1}}, "sample rate wrong"},
      {"AC-3 .rm", Ac3Rm, {{kChannels, 100}}, "channels wrong"},
      {"AAC .rm", AacRm, {{kInterleaveFactor, -1}}, "interleave factor wrong"},
  };
  for (const Mutant& m : mutants) {
    SCOPED_TRACE(Describe(m));
    const std::string whole = m.make();
    const Converted clean = Convert(WriteFixture(std::string("whole") + Extension(m), whole));
    ASSERT_EQ(clean.status, 0) << clean.said;
    ASSERT_FALSE(clean.pcm.empty());
    const std::string path = WriteFixture(std::string("mutant") + Extension(m), Mutated(m, whole));
    const std::string info = Info(path);
    EXPECT_NE(info.find("header disagrees with the file"), std::string::npos) << info;
    EXPECT_NE(info.find(m.said), std::string::npos) << info;
    const Converted mutant = Convert(path);
    EXPECT_EQ(mutant.status, 0) << mutant.said;
    // A stream field read past is told after a conversion too; a header size
    // that only moves the audio's start is not (nothing of the stream rests on it).
    const bool streamField = m.changes.front().field.offset != kHeaderSize.offset;
    EXPECT_EQ(mutant.said.find(m.said) != std::string::npos, streamField) << mutant.said;
    EXPECT_TRUE(mutant.pcm == clean.pcm) << mutant.pcm.size() << " bytes of PCM, the whole file's " << clean.pcm.size();
  }
}

// ffmpeg's muxer writes AAC LC without its setup: the rate and channels give it.
TEST(HeaderFieldMutants, AacWithoutCodecDataIsSetUpFromItsRateAndChannels) {
  const std::string path = WriteFixture("aac.rm", AacRm());
  const Converted ours = Convert(path);
  EXPECT_EQ(ours.status, 0) << ours.said;
  EXPECT_NE(ours.said.find("codec setup missing"), std::string::npos) << ours.said;
  EXPECT_EQ(ComparePcm(ours.pcm, PeerPcm(path)), "");
}

TEST(HeaderFieldMutants, FieldsNothingProvesAreRefused) {
  const std::vector<Mutant> mutants = {
      // Two of the three versions broken: none is borne out by another.
      {"14.4 .rm", LpcJRm, {{kVersion, 1}, {kHeaderVersion, 2}}, "dosn't contain RealAudio"},
      {"14.4 .ra", LpcJRa, {{kVersion, 2}, {kFormatTag, 1}}, "Not RealAudioFile"},
      // AAC frames hold no rate: without codec data, a rate with no AAC index stands unproven.
      {"AAC .rm", AacRm, {{kSampleRate, 1}}, "Cannot initialize codec"},
      // No run of AC-3 frame headers gives the rate.
      {"dnet .rm of random bytes", RandomDnetRm, {{kSampleRate, 1}}, "Cannot initialize codec"},
      // Six channels, as the frames code them: no field is wrong, the layout is one the readers do not take.
      {"AC-3 5.1 .rm", Ac3SurroundRm, {}, "Unsupported RealAudio stream layout"},
  };
  for (const Mutant& m : mutants) {
    SCOPED_TRACE(Describe(m));
    const Converted mutant = Convert(WriteFixture(std::string("mutant") + Extension(m), Mutated(m, m.make())));
    EXPECT_NE(mutant.status, 0);
    EXPECT_NE(mutant.said.find(m.said), std::string::npos) << mutant.said;
    EXPECT_TRUE(mutant.pcm.empty());
  }
}

}  // namespace
}  // namespace tonvert::test
