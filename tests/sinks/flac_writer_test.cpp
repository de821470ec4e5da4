/*
 * Round-trips PCM through FlacEncoder and a decoder, and checks which formats it refuses. The
 * calls run Begin, Encode as often as needed, then End, and the file is closed by the caller
 * afterwards. Output is compared as whole files, so a change in framing shows even where the
 * samples still decode alike.
 */
#include "sinks/flac_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/flac_decode.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

// Two channels of 16 bits give 2 * 16 / 8 = 4 bytes a frame, and at 8000 Hz 32000 bytes a second.
PcmFormat Format(uint16_t channels, uint16_t bits, uint32_t rate = 8000) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return PcmFormat{1, channels, rate, rate * align, align, bits};
}

// Encodes `pcm` handed over in pieces of the sizes given in turn (the last
// size repeating), and returns the file's bytes.
std::string EncodeInPieces(const PcmFormat& format, const std::string& pcm, std::vector<uint32_t> pieces) {
  const std::string path = test::ScratchDir() + "/out.flac";
  platform::File* file = platform::FileCreate(path.c_str());
  EXPECT_NE(file, nullptr);
  FlacEncoder encoder(file, format, FlacTags{"t", "", "", ""}, 5);
  EXPECT_EQ(encoder.Begin(), kNoError);
  size_t at = 0;
  for (size_t i = 0; at < pcm.size(); ++i) {
    // With pieces 1, 3, 7, 4097, 5 and 40000 bytes, the fives start at offset 4108 and the last
    // piece is cut to the 2 bytes left.
    const uint32_t size = std::min<uint32_t>(pieces[std::min(i, pieces.size() - 1)], pcm.size() - at);
    EXPECT_EQ(encoder.Encode(reinterpret_cast<const uint8_t*>(pcm.data()) + at, size), kNoError);
    at += size;
  }
  EXPECT_EQ(encoder.End(), kNoError);
  // Counts the PCM taken in, not the encoded size.
  EXPECT_EQ(encoder.DataBytes(), pcm.size());
  EXPECT_TRUE(platform::FileClose(file));
  return test::ReadWholeFile(path);
}

// A sample frame split between two writes is joined: the stream is the same
// however the PCM is cut.
TEST(FlacEncoder, SamplesSplitBetweenWritesAreJoined) {
  for (const PcmFormat& format : {Format(2, 16), Format(1, 16), Format(2, 8)}) {
    SCOPED_TRACE(std::to_string(format.nChannels) + " channels, " + std::to_string(format.wBitsPerSample) + " bits");
    const std::string pcm = test::RandomBytes(10000 * format.nBlockAlign, 9);
    const std::string whole = EncodeInPieces(format, pcm, {static_cast<uint32_t>(pcm.size())});
    const test::DecodedFlac decoded = test::DecodeFlac(whole);
    ASSERT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.md5Set);
    EXPECT_TRUE(decoded.pcm == pcm);
    // The leading 1-byte piece already cuts a frame in each format, as frames here are 2 or 4
    // bytes.
    EXPECT_TRUE(EncodeInPieces(format, pcm, {1, 3, 7, 4096 + 1, 5}) == whole);
  }
}

TEST(FlacEncoder, FormsFlacCannotHoldAreRefusedBeforeAnythingIsWritten) {
  const std::string path = test::ScratchDir() + "/out.flac";
  // Nine channels exceed FLAC's eight and zero leaves nothing to encode; 24 bits is a limit of
  // this encoder, not of FLAC.
  for (const PcmFormat& format : {Format(9, 16), Format(2, 24), Format(0, 16)}) {
    platform::File* file = platform::FileCreate(path.c_str());
    FlacEncoder encoder(file, format, FlacTags{}, 5);
    EXPECT_EQ(encoder.Begin(), kErrUnsupportedLayout);
    EXPECT_FALSE(encoder.Begun());
    EXPECT_EQ(platform::FileLength(file), 0);
    platform::FileClose(file);
  }
}

}  // namespace
}  // namespace tonvert
