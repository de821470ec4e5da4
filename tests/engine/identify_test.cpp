/*
 * Writes small RealAudio and RealMedia fixtures, identifies them, and checks the error code, the
 * fields left in StreamInfo and the texts built from them. IdentifySourceFile fills a StreamInfo
 * from a path; DescribeFile and BuildOptionList then work from that struct alone, so their tests
 * can fill one by hand with no file. IdentifySourceFormat is held against the full identification
 * on the same fixture to show what it leaves uncounted.
 */
#include "engine/identify.h"

#include <gtest/gtest.h>

#include "engine/file_description.h"
#include "platform/file.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

// The codes separate a file that ends too soon from one of the wrong kind. Three bytes or a header
// cut at 30 give kErrReadFile, while a complete header of version 5 gives kErrNotRealAudio, and a
// RealMedia file with no audio stream has a code of its own.
TEST(IdentifySourceFile, FailureCodes) {
  test::RaHeader v5;
  v5.version = 0x00050000;
  struct Case {
    const char* what;
    std::string bytes;
    ErrorCode code;
  } cases[] = {
      {"empty file", "", kErrReadFile},
      {"three bytes", ".ra", kErrReadFile},
      {"RIFF file", "RIFF\x24\0\0\0WAVEfmt ", kErrNotRealAudio},
      {"version-5 .ra", test::RaFile(v5, ""), kErrNotRealAudio},
      {".ra cut inside the header", test::RaFile(test::RaHeader{}, "").substr(0, 30), kErrReadFile},
      {".rm without RealAudio", test::RmFile().Rmf().Data({}).str(), kErrNoRealAudioStream},
  };
  for (const Case& c : cases) {
    StreamInfo info;
    // The path is a temporary string; it lives to the end of this full expression, so c_str()
    // stays valid for the call.
    const Identification identified = IdentifySourceFile(test::WriteFixture("f", c.bytes).c_str(), info);
    EXPECT_FALSE(identified) << c.what;
    EXPECT_EQ(identified.code, c.code) << c.what;
  }
}

// A folder needs its own check because POSIX lets a directory be opened read-only and fails at the
// first read; the expected code is still the one for opening, not kErrReadFile.
TEST(IdentifySourceFile, MissingFileIs103) {
  StreamInfo info;
  EXPECT_EQ(IdentifySourceFile((test::ScratchDir() + "/missing.ra").c_str(), info).code, kErrOpenFile);
  EXPECT_EQ(IdentifySourceFile(test::ScratchDir().c_str(), info).code, kErrOpenFile);  // a folder
}

TEST(IdentifySourceFile, AcceptsBothKindsAndClosesTheFile) {
  test::RaHeader h;
  h.title = "t";
  const std::string ra = test::WriteFixture("a.ra", test::RaFile(h, std::string(40, 'x')));
  // Stream number 2 rather than 0, so that audioStream must come from the file and cannot pass on
  // a zero default. The 40 payload bytes are what audioBytes has to add up to below.
  const std::string rm = test::WriteFixture(
      "a.rm", test::RmFile().Rmf().AudioMdpr(2, h).Data(test::FramesToPackets(2, std::string(40, 'x'), 20)).str());
  StreamInfo info;
  ASSERT_TRUE(IdentifySourceFile(ra.c_str(), info));
  EXPECT_EQ(info.signature, kSignatureRealAudio);
  EXPECT_STREQ(info.title, "t");
  const Identification identified = IdentifySourceFile(rm.c_str(), info);
  ASSERT_TRUE(identified);
  EXPECT_EQ(info.signature, kSignatureRealMedia);
  EXPECT_EQ(info.audioStream, 2);
  EXPECT_EQ(info.audioBytes, 40u);
  EXPECT_EQ(identified.code, 0);
  // Closed again: the file can be opened without sharing.
  platform::File* again = platform::FileOpenRead(ra.c_str());
  EXPECT_NE(again, nullptr);
  platform::FileClose(again);
}

// The expected texts are compared with their padding: the leading space, the two before Mono and
// the one at the end are part of the format.
TEST(IdentifySourceFile, RealWorldSampleDescription) {
  const std::string path = test::SampleDataDir() + "/Real.ra";
  StreamInfo info;
  ASSERT_TRUE(IdentifySourceFile(path.c_str(), info));
  const FileInfoTexts texts = DescribeFile(info);
  EXPECT_EQ(texts.codec, "dnet");
  EXPECT_EQ(texts.info, " 39965 bps, 22050 Hz, 16 bits/sample,  Mono ");
  EXPECT_EQ(texts.fileLength, "0 KBytes");  // 130 bytes on disk, though its header counts 687 KBytes of data
  EXPECT_EQ(texts.title, "The Sewing Girls");
}

TEST(FileDescription, OptionListsByStreamFormat) {
  struct Case {
    uint16_t channels, rate, bits;
    std::vector<std::string> entries;
    // Positions within entries, or -1 where the option is not offered. Mono input puts the CD
    // entry at 2; stereo input has no "Make stereo" line, so the CD entry moves up to 1.
    int makeStereo, resample;
  } cases[] = {
      {1,
       8000,
       16,
       {"Use original   : 8000 Hz, Mono, 16 bits/sample", "Make stereo    : 8000 Hz, Stereo, 16 bits/sample",
        "Resample for CD: 44100 Hz, Stereo, 16 bits/sample"},
       1,
       2},
      {2,
       22050,
       16,
       {"Use original   : 22050 Hz, Stereo, 16 bits/sample", "Resample for CD: 44100 Hz, Stereo, 16 bits/sample"},
       -1,
       1},
      {2,
       44100,
       8,
       {"Use original   : 44100 Hz, Stereo, 8 bits/sample", "Resample for CD: 44100 Hz, Stereo, 16 bits/sample"},
       -1,
       1},
      {2, 44100, 16, {"Use original   : 44100 Hz, Stereo, 16 bits/sample"}, -1, -1},
  };
  for (const Case& c : cases) {
    StreamInfo info{};
    info.channels = c.channels;
    info.sampleRate = c.rate;
    info.bitsPerSample = c.bits;
    const OptionList list = BuildOptionList(info);
    EXPECT_EQ(list.entries, c.entries);
    EXPECT_EQ(list.makeStereoIndex, c.makeStereo);
    EXPECT_EQ(list.resampleIndex, c.resample);
    // The CD entry is the preselected one. At 44100 Hz, stereo, 16 bits there is none, so selected
    // is -1 although the list still holds "Use original"; a caller must not index entries with it
    // unchecked.
    EXPECT_EQ(list.selected, c.resample);
  }
}

// The length shown is the file's, whatever its header's dataSize says.
TEST(FileDescription, LengthAndInfoTexts) {
  StreamInfo info{};
  // Taken as the length, this would show 4194303 KBytes instead of the 10 expected from fileBytes.
  info.dataSize = 0xFFFFFFFF;
  info.bitRate = 8000;
  info.sampleRate = 8000;
  info.bitsPerSample = 16;
  info.channels = 2;
  info.fileBytes = 10240;
  EXPECT_EQ(DescribeFile(info).fileLength, "10 KBytes");
  EXPECT_EQ(DescribeFile(info).info, " 8000 bps, 8000 Hz, 16 bits/sample,  Stereo ");
  // KBytes are units of 1024 rounded down: 10240 gives 10, and 1023 gives 0.
  info.fileBytes = 1023;
  EXPECT_EQ(DescribeFile(info).fileLength, "0 KBytes");
  // 5 * 2^40 / 1024 = 5368709120, so even the KByte count exceeds 32 bits and the division and the
  // formatting both need 64.
  info.fileBytes = int64_t{5} << 40;  // past 32 bits
  EXPECT_EQ(DescribeFile(info).fileLength, "5368709120 KBytes");
}

}  // namespace
}  // namespace tonvert

namespace tonvert {
namespace {

// For a choice made before a job: the stream's format, its packets walked
// only to choose among several audio streams.
TEST(IdentifySourceFormat, WalksThePacketsOnlyToChooseAStream) {
  // The two sample rates tell the streams apart: 8000 means stream 0 was chosen, 22050 the later
  // one.
  test::RaHeader first;
  first.sampleRate = 8000;
  test::RaHeader second;
  second.sampleRate = 22050;
  const std::vector<test::RmPacket> packets = test::FramesToPackets(0, test::RandomBytes(200, 8), 20);
  const std::string one = test::RmFile().Rmf().AudioMdpr(0, first).Data(packets).str();
  // Without a description the later stream is selected; it holds no packets.
  const std::string two = test::RmFile().Rmf().AudioMdpr(0, first).AudioMdpr(1, second).Data(packets).str();
  StreamInfo info;
  ASSERT_TRUE(IdentifySourceFormat(test::WriteFixture("one.rm", one).c_str(), info));
  EXPECT_EQ(info.sampleRate, 8000);
  // Zero shows that the packets were not walked, since the file does hold 200 bytes of audio.
  EXPECT_EQ(info.audioBytes, 0u);
  ASSERT_TRUE(IdentifySourceFormat(test::WriteFixture("two.rm", two).c_str(), info));
  // The walk finds packets for stream 0 alone, which overrides the preference for the later
  // stream.
  EXPECT_EQ(info.audioStream, 0);
  EXPECT_EQ(info.sampleRate, 8000);
  // Full identification picks the same stream and also counts its 200 bytes.
  ASSERT_TRUE(IdentifySourceFile(test::WriteFixture("two.rm", two).c_str(), info));
  EXPECT_EQ(info.audioStream, 0);
  EXPECT_EQ(info.audioBytes, 200u);
}

}  // namespace
}  // namespace tonvert
