/*
 * Builds .ra headers from a description, writes them to a fixture and checks what
 * ParseRealAudioHeader fills into StreamInfo or which code it gives. ParseFile leaves that code in
 * `parsed`, which a test must look at before its next call replaces it. For versions 4 and 5, file
 * mode reads the texts behind the codec fields, while embedded mode stops before them, at the byte
 * where the container goes on. Version 3 is accepted in file mode alone.
 */
#include "formats/realaudio_header.h"

#include <gtest/gtest.h>

#include "formats/field_reader.h"
#include "platform/file.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/stream_expect.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::RaHeader;

// The code of the last ParseFile.
ErrorCode parsed = kNoError;

// Parses `bytes` (a whole .ra file) the way the job does: signature, then the header.
// `end`, when given, receives where the parse left the file.
bool ParseFile(const std::string& bytes, StreamInfo& info, bool fileMode = true, int64_t* end = nullptr) {
  platform::File* file = platform::FileOpenRead(test::WriteFixture("a.ra", bytes).c_str());
  uint32_t signature = 0;
  parsed = ReadLE32(file, signature);
  // The header parser starts behind the four signature bytes. It is left out when they could not
  // be read, so that `parsed` keeps the first error.
  if (parsed == kNoError) parsed = ParseRealAudioHeader(file, info, fileMode);
  // The position has to be taken while the file is still open; it is given after a failed parse
  // too.
  if (end != nullptr) *end = platform::FilePosition(file);
  platform::FileClose(file);
  return parsed == kNoError;
}

// A version 4 header whose numbers all differ, so that two fields read in the wrong order show up
// as wrong values. The tests below change single fields of it.
RaHeader FullHeader() {
  RaHeader h;
  h.dataSize = 10240;
  h.flavor = 3;
  h.codedFrameSize = 38;
  h.audioBytes = 5472;
  h.extra32 = 0x11223344;
  h.bitRateValue = 120000;
  h.interleaveFactor = 12;
  h.frameSize = 228;
  h.extra44 = 0x00260000;
  h.sampleRate = 8000;
  h.extra50 = 0x55;
  h.bitsPerSample = 16;
  h.channels = 1;
  h.interleaverId = "Int4";
  h.codecName = "28_8";
  h.extraWord = 0xBEEF;
  h.extraByte = 0x42;
  h.title = "Title";
  h.author = "Author";
  h.copyright = "(c) 1998";
  return h;
}

TEST(RealAudioHeader, FileModeReadsEveryField) {
  StreamInfo info;
  const std::string bytes = test::RaFile(FullHeader(), std::string(100, 'x'));
  ASSERT_TRUE(ParseFile(bytes, info));
  EXPECT_EQ(info.signature, kSignatureRealAudio);
  EXPECT_EQ(info.version, kRealAudioVersion4);
  EXPECT_EQ(info.formatTag, kFormatTagRa4);
  EXPECT_EQ(info.dataSize, 10240u);
  EXPECT_EQ(info.headerVersion, 4);
  // headerSize counts from offset 16, the headerBase checked below. The two together give the
  // offset of the audio, here the file's length less its 100 audio bytes.
  EXPECT_EQ(info.headerSize + 16, bytes.size() - 100);
  EXPECT_EQ(info.flavor, 3);
  EXPECT_EQ(info.codedFrameSize, 38u);
  EXPECT_EQ(info.audioBytes, 5472u);
  EXPECT_EQ(info.extra32, 0x11223344u);
  EXPECT_EQ(info.bitRate, 16000u);  // bytes per minute * 10 / 75
  EXPECT_EQ(info.interleaveFactor, 12);
  EXPECT_EQ(info.frameSize, 228);
  EXPECT_EQ(info.extra44, 0x00260000u);
  EXPECT_EQ(info.sampleRate, 8000);
  EXPECT_EQ(info.extra50, 0x55);
  EXPECT_EQ(info.bitsPerSample, 16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_STREQ(info.interleaverId, "Int4");
  EXPECT_STREQ(info.codecName, "28_8");
  EXPECT_EQ(info.extraWord, 0xBEEF);
  EXPECT_EQ(info.extraByte, 0x42);
  EXPECT_STREQ(info.title, "Title");
  EXPECT_STREQ(info.author, "Author");
  EXPECT_STREQ(info.copyright, "(c) 1998");
  EXPECT_STREQ(info.comment, "");
  EXPECT_EQ(info.audioStream, 0);
  EXPECT_EQ(info.headerBase, 16u);
  EXPECT_EQ(info.sliceSize, 0u);
}

TEST(RealAudioHeader, BitRateIsBytesPerMinuteInBitsPerSecond) {
  // A 14.4 stream stores 60000 (8000 bps), a 28.8 stream 114000 (15200 bps);
  // the largest stored value must not overflow.
  const std::pair<uint32_t, uint32_t> cases[] = {{60000, 8000}, {114000, 15200}, {0xFFFFFFFF, 572662306}};
  // 60000 * 10 / 75 = 8000 and 114000 * 10 / 75 = 15200. For 0xFFFFFFFF the product is
  // 42949672950, which needs more than 32 bits before the division brings it back to 572662306.
  for (auto [stored, bps] : cases) {
    RaHeader h;
    h.bitRateValue = stored;
    StreamInfo info;
    ASSERT_TRUE(ParseFile(test::RaFile(h, ""), info));
    EXPECT_EQ(info.bitRate, bps);
  }
}

// The version stands in three fields; where one of them is wrong, the two
// others give it, and the header read in that version's layout bears it out.
TEST(RealAudioHeader, OneWrongVersionFieldIsReadPast) {
  struct Case {
    const char* what;
    void (*change)(RaHeader&);
  } cases[] = {
      {"version 3", [](RaHeader& h) { h.version = 0x00030000; }},
      {"version 6", [](RaHeader& h) { h.version = 0x00060000; }},
      {"tag", [](RaHeader& h) { h.formatTag = ".ra5"; }},
      {"second version", [](RaHeader& h) { h.headerVersion = 5; }},
  };
  for (const Case& c : cases) {
    // Each case starts from an intact header, so one version field is wrong at a time: with the
    // second version set to 5, the version field and the tag still say 4.
    RaHeader h = FullHeader();
    c.change(h);
    StreamInfo info;
    ASSERT_TRUE(ParseFile(test::RaFile(h, ""), info)) << c.what;
    // The three version fields are reported as mended, not as stored; fieldsMended is the only
    // trace that the file said otherwise.
    EXPECT_EQ(info.version, kRealAudioVersion4) << c.what;
    EXPECT_EQ(info.headerVersion, 4) << c.what;
    EXPECT_EQ(info.formatTag, kFormatTagRa4) << c.what;
    EXPECT_EQ(info.fieldsMended, uint32_t{kMendedVersion}) << c.what;
    EXPECT_STREQ(info.codecName, "28_8") << c.what;
    EXPECT_STREQ(info.copyright, "(c) 1998") << c.what;
  }
  // The intact header is the counterpart: it must not be marked as mended.
  StreamInfo info;
  ASSERT_TRUE(ParseFile(test::RaFile(FullHeader(), ""), info));
  EXPECT_EQ(info.fieldsMended, 0u);
}

TEST(RealAudioHeader, RefusesOtherVersionsWith105) {
  struct Case {
    const char* what;
    void (*change)(RaHeader&);
  } cases[] = {
      // The tag and the second version say 4, but the fields are laid out as version 5's.
      {"version 5 with the .ra4 tag", [](RaHeader& h) { h.version = 0x00050000; }},
      {"no two versions agree",
       [](RaHeader& h) {
         // Together with the second version, which stays 4, the three fields now say 6, 5 and 4,
         // so no two can outvote the third.
         h.version = 0x00060000;
         h.formatTag = ".ra5";
       }},
      {"bytes 6 and 7 not zero", [](RaHeader& h) { h.version = 0x00040001; }},
  };
  for (const Case& c : cases) {
    RaHeader h = FullHeader();
    c.change(h);
    StreamInfo info;
    EXPECT_FALSE(ParseFile(test::RaFile(h, ""), info)) << c.what;
    EXPECT_EQ(parsed, kErrNotRealAudio) << c.what;
  }
}

TEST(RealAudioHeader, ShortHeadersFailWith102) {
  const std::string whole = test::RaFile(FullHeader(), "");
  StreamInfo info;
  EXPECT_FALSE(ParseFile(whole.substr(0, 4), info));  // nothing after the signature
  EXPECT_EQ(parsed, kErrReadFile);

  // Cut inside the author text: the title is already filled.
  const size_t authorAt = whole.find("Author");
  // The byte in front of the name is dropped as well, so nothing of the author field's body is in
  // the file.
  EXPECT_FALSE(ParseFile(whole.substr(0, authorAt - 1), info));
  EXPECT_EQ(parsed, kErrReadFile);
  // A failed parse does not clear what it has already filled, so a caller must go by the code and
  // not by the contents of the record.
  EXPECT_STREQ(info.title, "Title");
}

TEST(RealAudioHeader, EmptyTextsAreAccepted) {
  // A text of length zero is not a missing text: this header parses, while one that ends before a
  // text fails with kErrReadFile.
  RaHeader h;
  StreamInfo info;
  ASSERT_TRUE(ParseFile(test::RaFile(h, ""), info));
  EXPECT_STREQ(info.title, "");
  EXPECT_STREQ(info.author, "");
  EXPECT_STREQ(info.copyright, "");
}

TEST(RealAudioHeader, EmbeddedModeStopsAfterTheCodecName) {
  // NEXT stands for whatever the container holds behind the header. If the parse read one byte too
  // many or too few, the container's own fields would be read out of step.
  const std::string bytes = test::EmbeddedRaHeader(FullHeader(), "NEXT");
  StreamInfo info{};
  int64_t end = 0;
  ASSERT_TRUE(ParseFile(bytes, info, /*fileMode=*/false, &end));
  // The four bytes of NEXT are still unread, so the end lies exactly behind the codec name.
  EXPECT_EQ(end, static_cast<int64_t>(bytes.size() - 4));
  EXPECT_EQ(info.bitRate, 16000u);
  EXPECT_STREQ(info.codecName, "28_8");
  EXPECT_STREQ(info.title, "");
  // An embedded header has no base offset; in file mode the same header gives 16.
  EXPECT_EQ(info.headerBase, 0u);
}

// ---------------------------------------------------------------------------
// Version 3: RealAudio 1.0.

TEST(RealAudioHeaderVersion3, ReadsTheTextsAndDescribesTheOneCodec) {
  // The codec's code may be absent from a version 3 header, and the stream must be described in
  // the same way without it.
  for (const bool withCode : {true, false}) {
    SCOPED_TRACE(withCode ? "with lpcJ" : "without the code");
    test::RaVersion3 h{"Title", "Author", "(c) 1995", "A comment", withCode, {}, {}};
    const std::string bytes = test::RaVersion3File(h, std::string(200, 'x'));
    StreamInfo info;
    ASSERT_TRUE(ParseFile(bytes, info));
    EXPECT_EQ(info.version, kRealAudioVersion3);
    EXPECT_EQ(info.headerVersion, 3);
    EXPECT_EQ(info.headerBase + info.headerSize, bytes.size() - 200);  // where the data begin
    EXPECT_EQ(info.dataSize, 200u);
    EXPECT_EQ(info.audioBytes, 200u);
    EXPECT_STREQ(info.title, "Title");
    EXPECT_STREQ(info.author, "Author");
    EXPECT_STREQ(info.copyright, "(c) 1995");
    EXPECT_STREQ(info.comment, "A comment");
    // The fixture sets none of these numbers; they belong to the one codec of this version. At
    // 8000 bits per second a frame of 20 bytes lasts 20 ms.
    test::ExpectStream(info, {"lpcJ", "Int0", 1, 20, 0, 8000, 16, 1});
    EXPECT_EQ(info.bitRate, 8000u);
  }
}

TEST(RealAudioHeaderVersion3, RefusedOrShort) {
  test::RaVersion3 tooSmall;
  // A header size too small for the layout is refused as not RealAudio, not reported as a read
  // error, although the file is not cut.
  tooSmall.headerSize = 17;
  StreamInfo info;
  EXPECT_FALSE(ParseFile(test::RaVersion3File(tooSmall, ""), info));
  EXPECT_EQ(parsed, kErrNotRealAudio);
  const std::string whole = test::RaVersion3File(test::RaVersion3{"T", "Author", "", "", true, {}, {}}, "");
  // The cut leaves two letters of the author's name, so the rest of it and the texts behind it are
  // missing.
  EXPECT_FALSE(ParseFile(whole.substr(0, whole.find("Author") + 2), info));
  EXPECT_EQ(parsed, kErrReadFile);
  // Embedded in a .rm file a version-3 header is not a stream.
  EXPECT_FALSE(ParseFile(whole, info, /*fileMode=*/false));
  EXPECT_EQ(parsed, kErrNotRealAudio);
}

// ---------------------------------------------------------------------------
// Version 5: four-character codes, codec data, and in a file the texts after them.

RaHeader CookHeader() {
  // A version 5 header with codec data and four texts, the author left empty. Its stored rate of
  // 240000 bytes per minute is 240000 * 10 / 75 = 32000 bits per second.
  RaHeader h = test::Version5Header();
  h.codecName = "cook";
  h.interleaverId = "genr";
  h.flavor = 21;
  h.interleaveFactor = 16;
  h.frameSize = 465;
  // The value sits in the upper 16 bits; the 93 expected of the parsed stream is this number. Five
  // such pieces make up the frame size, 5 * 93 = 465.
  h.extra44 = 93u << 16;
  h.sampleRate = 44100;
  h.channels = 2;
  h.bitRateValue = 240000;
  h.extraWord = 0x0107;
  // The length is passed because the data hold zero bytes, at which a plain C string would end.
  h.codecData = std::string("\x01\x00\x00\x03\x08\x00\x00\x20", 8);
  // The literal is split before the last letter because e is a hex digit and would be drawn into
  // the escape \x9F. The bytes are UTF-8 and must come back unchanged.
  h.title =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  h.copyright = "C";
  // The fourth text is written by hand as its length byte, 7, and its body. The split keeps the c
  // of the body out of the escape.
  h.trailer =
      "\x07"
      "comment";
  return h;
}

TEST(RealAudioHeaderVersion5, FileModeReadsTheCodesTheCodecDataAndFourTexts) {
  const std::string bytes = test::RaFile(CookHeader(), std::string(50, 'x'));
  StreamInfo info;
  ASSERT_TRUE(ParseFile(bytes, info));
  EXPECT_EQ(info.version, kRealAudioVersion5);
  EXPECT_EQ(info.formatTag, kFormatTagRa5);
  EXPECT_EQ(info.headerVersion, 5);
  EXPECT_EQ(info.headerSize + 16, bytes.size() - 50);
  test::ExpectStream(info, {"cook", "genr", 16, 465, 93, 44100, 16, 2});
  EXPECT_EQ(info.flavor, 21);
  // The stored rate is kept next to the one converted to bits per second.
  EXPECT_EQ(info.bytesPerMinute, 240000u);
  EXPECT_EQ(info.bitRate, 32000u);
  EXPECT_EQ(info.extraWord, 0x0107);
  ASSERT_EQ(info.codecDataSize, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.codecData), 8), CookHeader().codecData);
  EXPECT_STREQ(info.title,
               "Gr\xC3\xBC\xC3\x9F"
               "e");
  EXPECT_STREQ(info.author, "");
  EXPECT_STREQ(info.copyright, "C");
  EXPECT_STREQ(info.comment, "comment");
}

TEST(RealAudioHeaderVersion5, EmbeddedModeEndsAfterTheCodecData) {
  const std::string bytes = test::EmbeddedRaHeader(CookHeader(), "NEXT");
  StreamInfo info{};
  int64_t end = 0;
  ASSERT_TRUE(ParseFile(bytes, info, /*fileMode=*/false, &end));
  // The codec data belong to the embedded header and have to be consumed, while the texts are not
  // part of it.
  EXPECT_EQ(end, static_cast<int64_t>(bytes.size() - 4));
  EXPECT_EQ(info.codecDataSize, 8u);
  EXPECT_STREQ(info.title, "");
}

// Codec data longer than the record holds: the length stays known (the
// stream is refused later as one whose setup is not held), the rest is
// skipped so that the texts are read in step.
TEST(RealAudioHeaderVersion5, LongCodecDataAreSkippedInStep) {
  RaHeader h = CookHeader();
  h.codecData = std::string(kMaxCodecDataSize + 44, 'd');
  StreamInfo info;
  ASSERT_TRUE(ParseFile(test::RaFile(h, ""), info));
  // codecDataSize is the length the file states and may exceed what codecData holds, so code that
  // reads the array must bound itself by kMaxCodecDataSize.
  EXPECT_EQ(info.codecDataSize, static_cast<uint32_t>(kMaxCodecDataSize + 44));
  EXPECT_EQ(info.codecData[kMaxCodecDataSize - 1], 'd');
  EXPECT_STREQ(info.copyright, "C");
}

TEST(RealAudioHeaderVersion5, RefusedOrShort) {
  struct Case {
    const char* what;
    void (*change)(RaHeader&);
    ErrorCode code;
  } cases[] = {
      {".ra4 tag", [](RaHeader& h) { h.formatTag = ".ra4"; }, kErrNotRealAudio},
      {"second version 4", [](RaHeader& h) { h.headerVersion = 4; }, kErrNotRealAudio},
      {"codec data past the end", [](RaHeader& h) { h.codecDataLength = 1000; }, kErrReadFile},
  };
  for (const Case& c : cases) {
    // One version field that disagrees is enough for a refusal here, even though the other two say
    // 5; in a version 4 header it would be mended.
    RaHeader h = CookHeader();
    // With the texts emptied hardly anything follows the codec data, so a declared length of 1000
    // for 8 bytes runs past the end of the file.
    h.title = h.copyright = h.trailer = "";
    c.change(h);
    StreamInfo info;
    EXPECT_FALSE(ParseFile(test::RaFile(h, ""), info)) << c.what;
    EXPECT_EQ(parsed, c.code) << c.what;
  }
}

TEST(RealAudioHeader, RealWorldSample) {
  StreamInfo info;
  // The sample is copied into a fixture so that it takes the same path as the built headers. The
  // check for an empty string tells a sample that was not found from one that does not parse.
  const std::string bytes = test::ReadWholeFile(test::SampleDataDir() + "/Real.ra");
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(ParseFile(bytes, info));
  EXPECT_STREQ(info.codecName, "dnet");
  EXPECT_EQ(info.sampleRate, 22050);
  EXPECT_EQ(info.bitsPerSample, 16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.flavor, 4);
  EXPECT_EQ(info.audioBytes, 704352u);
  EXPECT_STREQ(info.title, "The Sewing Girls");
  EXPECT_STREQ(info.author, "");
}

}  // namespace
}  // namespace tonvert
