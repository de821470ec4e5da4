/*
 * Checks WAV output at two levels: the free functions that write header, INFO list and sizes, and
 * WavFileSink, which gathers PCM before writing. Small builders assemble the expected bytes by
 * hand, and WriteWholeWav runs the write steps in order and reads the result back. That helper is
 * compared byte for byte with the builders, and its file then serves as the reference for the
 * sink. The sizes are patched last, because the offsets to patch come from the header and list
 * calls. The failure tests use injected faults, a full device and a sparse file; armed faults are
 * shared state and are disarmed after use.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/error_code.h"
#include "platform/file.h"
#include "sinks/pcm_format.h"
#include "sinks/sink.h"
#include "sinks/wav_writer.h"
#include "tests/support/fault_injection.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

// The casts keep the low 8 bits of each shift, which gives little-endian order on any host: 44100
// is 0xAC44 and becomes 44 AC 00 00.
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }

// The fixed 44 bytes before the PCM. The data size is the last field, at offset 40, which is the
// offset WriteWavHeader has to report.
std::string HeaderBytes(const PcmFormat& f, uint32_t riffSize, uint32_t dataSize) {
  return "RIFF" + Le32(riffSize) + "WAVE" + "fmt " + Le32(16) + Le16(f.wFormatTag) + Le16(f.nChannels) +
         Le32(f.nSamplesPerSec) + Le32(f.nAvgBytesPerSec) + Le16(f.nBlockAlign) + Le16(f.wBitsPerSample) + "data" +
         Le32(dataSize);
}

// The size counts the text, its terminating NUL and, if needed, one more NUL to make it even:
// "abc" gives 3 + 1 = 4, "ab" gives 2 + 2 = 4. Pass no empty text: this would build an item of
// size 2, while WriteInfoItem writes nothing at all.
std::string Item(const std::string& id, const std::string& text) {
  const uint32_t size = text.size() % 2 == 1 ? text.size() + 1 : text.size() + 2;
  return id + Le32(size) + text + std::string(size - text.size(), '\0');
}

// The field is taken as a reference to an array so that sizeof gives its capacity; a pointer
// parameter would give the pointer's size. The strict bound leaves room for the NUL, which is
// copied too.
void SetText(char (&field)[kTextFieldSize], const std::string& text) {
  ASSERT_LT(text.size(), sizeof field);
  std::memcpy(field, text.c_str(), text.size() + 1);
}

// Writes one WAV file as a job does: header, D bytes of PCM, the pad byte for
// an odd D, the INFO list and the sizes.
std::string WriteWholeWav(const PcmFormat& format, const StreamInfo& info, const std::string& pcm) {
  const std::string path = test::ScratchDir() + "/out.wav";
  platform::File* out = platform::FileCreate(path.c_str());
  // EXPECT rather than ASSERT throughout, since ASSERT returns without a value and does not
  // compile in a function that returns a string.
  EXPECT_NE(out, nullptr);
  uint32_t dataSizeOffset = 0, listSizeOffset = 0;
  EXPECT_EQ(WriteWavHeader(out, format, dataSizeOffset), kNoError);
  EXPECT_EQ(dataSizeOffset, 40u);
  EXPECT_EQ(WriteOutput(out, pcm.data(), pcm.size()), kNoError);
  // The pad byte keeps "LIST" on an even offset but is not part of the data size, so PatchWavSizes
  // below still gets the unpadded count.
  if (pcm.size() % 2 == 1) {
    EXPECT_EQ(WriteOutput(out, "", 1), kNoError);
  }
  EXPECT_EQ(WriteInfoList(out, info, listSizeOffset), kNoError);
  // 44 header bytes, the PCM, its pad and the 4 bytes of "LIST" come before the list size. For 301
  // bytes of PCM that is 44 + 301 + 1 + 4 = 350.
  EXPECT_EQ(listSizeOffset, 44 + pcm.size() + pcm.size() % 2 + 4);
  EXPECT_EQ(PatchWavSizes(out, dataSizeOffset, listSizeOffset, pcm.size()), kNoError);
  platform::FileClose(out);
  return test::ReadWholeFile(path);
}

// Rate, bits and channels describe the source, while pcmBytes counts bytes already in the output
// form. It need not be whole frames: 301 bytes of 8-bit stereo end in half a frame, and only the
// padding matters here.
struct LayoutCase {
  const char* name;
  OutputMode mode;
  uint16_t rate, bits, channels;
  uint32_t pcmBytes;
};
// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class WavLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// The whole file, byte for byte, for each output form; the odd sizes show the
// pad byte before "LIST".
TEST_P(WavLayoutTest, WholeFileLayout) {
  const LayoutCase& c = GetParam();
  StreamInfo info{};
  info.sampleRate = c.rate;
  info.bitsPerSample = c.bits;
  info.channels = c.channels;
  SetText(info.title, "abc");
  SetText(info.copyright, "(c) 1998");
  const PcmFormat format = MakePcmFormat(c.mode, info);
  std::string pcm;
  for (uint32_t i = 0; i < c.pcmBytes; ++i) pcm += char(i * 7 + 1);

  const std::string file = WriteWholeWav(format, info, pcm);

  const std::string info_chunk =
      "INFO" + Item("INAM", "abc") + Item("ICOP", "(c) 1998") + Item("ISFT", "Converted by Tonvert");
  const std::string pad = pcm.size() % 2 == 1 ? std::string(1, '\0') : std::string();
  // For Stereo8BitOdd the list content is 4 + 12 + 18 + 30 = 64 bytes, so the total is 44 + 301 +
  // 1 + 8 + 64 = 418. The RIFF size leaves out its own 8-byte chunk header and is 410; the data
  // size stays 301.
  const uint32_t total = 44 + pcm.size() + pad.size() + 8 + info_chunk.size();
  const std::string expected =
      HeaderBytes(format, total - 8, pcm.size()) + pcm + pad + "LIST" + Le32(info_chunk.size()) + info_chunk;
  EXPECT_EQ(file, expected);
  EXPECT_EQ(file.size() % 2, 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, WavLayoutTest,
                         ::testing::Values(LayoutCase{"Original16Mono", OutputMode::UseOriginal, 8000, 16, 1, 3200},
                                           LayoutCase{"Stereo8BitOdd", OutputMode::MakeStereo, 11025, 8, 1, 301},
                                           LayoutCase{"Original8BitOdd", OutputMode::UseOriginal, 11025, 8, 1, 1},
                                           LayoutCase{"CdFromMono8", OutputMode::ResampleForCD, 22050, 8, 1, 4400},
                                           LayoutCase{"NoData", OutputMode::UseOriginal, 8000, 16, 1, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

struct ItemCase {
  const char* name;
  std::string text;
  std::string expected;  // empty: nothing written
};
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

class InfoItemTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(InfoItemTest, ItemBytes) {
  const std::string path = test::ScratchDir() + "/item";
  platform::File* out = platform::FileCreate(path.c_str());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(WriteInfoItem(out, "INAM", GetParam().text.c_str()), kNoError);
  platform::FileClose(out);
  EXPECT_EQ(test::ReadWholeFile(path), GetParam().expected);
}

// Expected strings carry an explicit length because they contain NULs, at which a plain literal
// conversion would stop. The longest text has 255 characters and one NUL, so its size 256 is
// stored as 00 01 00 00, which also exercises the second size byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, InfoItemTest,
    ::testing::Values(ItemCase{"OddLength", "abc", std::string("INAM\x04\0\0\0abc\0", 12)},
                      ItemCase{"EvenLength", "ab", std::string("INAM\x04\0\0\0ab\0\0", 12)}, ItemCase{"Empty", "", ""},
                      ItemCase{"Longest", std::string(255, 'x'),
                               std::string("INAM\0\x01\0\0", 8) + std::string(255, 'x') + std::string(1, '\0')},
                      ItemCase{"HighBytes", "\xFC\xE4", std::string("INAM\x04\0\0\0\xFC\xE4\0\0", 12)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(InfoList, EmptyTextsLeaveOnlyTheSoftwareItem) {
  StreamInfo info{};
  info.sampleRate = 8000;
  info.bitsPerSample = 16;
  info.channels = 1;
  const std::string file = WriteWholeWav(MakePcmFormat(OutputMode::UseOriginal, info), info, std::string(10, 'p'));
  const std::string list = "INFO" + Item("ISFT", "Converted by Tonvert");
  // Ten bytes of PCM need no pad, so the list starts at 44 + 10 = 54.
  EXPECT_EQ(file.substr(54), "LIST" + Le32(list.size()) + list);
}

TEST(InfoList, ItemsInFixedOrder) {
  StreamInfo info{};
  SetText(info.title, "T");
  SetText(info.author, "Au");
  SetText(info.copyright, "C");
  SetText(info.comment, "A comment");
  const std::string file = WriteWholeWav(MakePcmFormat(OutputMode::UseOriginal, info), info, "");
  // With no PCM the items start at 56: the 44-byte header, then "LIST", its size and "INFO".
  EXPECT_EQ(file.substr(56), Item("INAM", "T") + Item("IART", "Au") + Item("ICOP", "C") + Item("ICMT", "A comment") +
                                 Item("ISFT", "Converted by Tonvert"));
}

StreamInfo Mono16At8000() {
  StreamInfo info{};
  info.sampleRate = 8000;
  info.bitsPerSample = 16;
  info.channels = 1;
  return info;
}

// PCM in pieces of every size (one past the sink's block, ones that
// straddle it, odd ones) gives the file that one write of it gives, in a
// few large writes.
TEST(WavFileSink, PiecesMakeTheFileOfOneWriteInLargeBlocks) {
  StreamInfo info = Mono16At8000();
  SetText(info.title, "pieces");
  const PcmFormat format = MakePcmFormat(OutputMode::UseOriginal, info);
  std::string pcm;
  // The shifted term changes the pattern every 512 bytes, so it does not simply repeat every 256.
  // The odd total makes Finish add the pad byte.
  for (uint32_t i = 0; pcm.size() < 2300001; ++i) pcm += char(i * 7 + (i >> 9));
  const std::string expected = WriteWholeWav(format, info, pcm);
  const std::string path = test::ScratchDir() + "/sink.wav";
  platform::File* out = platform::FileCreate(path.c_str());
  ASSERT_NE(out, nullptr);
  // The test closes the file while the sink is still in scope, so gathered PCM has to be written
  // by Finish and cannot wait for the destructor.
  WavFileSink sink(out, format, info);
  ASSERT_EQ(sink.Begin(), kNoError);
  // Calls are numbered from 1, so 0 makes none fail and only counts them. Arming after Begin keeps
  // the header's writes out of the count.
  platform::ArmFault(platform::FaultKind::Write, 0);
  // A run of frame-sized pieces, then the sizes around the block's.
  std::vector<uint32_t> pieces(300, 3584);
  pieces.insert(pieces.end(), {6144, 3, 300000, 1, 262144, 262143, 6144, 99999});
  size_t at = 0;
  for (size_t i = 0; at < pcm.size(); ++i) {
    // The list is used cyclically and the last piece is cut to what remains. One round is 2011778
    // bytes; the other 288223 take 80 full pieces and one of 1503, which makes 389 Write calls
    // against a limit of 30 file writes.
    const uint32_t n = std::min<uint32_t>(pieces[i % pieces.size()], pcm.size() - at);
    EXPECT_EQ(sink.Write(reinterpret_cast<const uint8_t*>(pcm.data() + at), n), kNoError);
    at += n;
  }
  EXPECT_EQ(sink.DataBytes(), pcm.size());
  EXPECT_EQ(sink.Finish(StreamEnd::Whole), kNoError);
  EXPECT_LT(platform::FaultCallCount(platform::FaultKind::Write), 30u);  // not one a piece
  platform::DisarmFaults();
  platform::FileClose(out);
  EXPECT_TRUE(test::ReadWholeFile(path) == expected);
}

// A PCM write that fails while the sink gathers is returned by the next
// flush at the latest, which Finish is: never a finished file without it.
TEST(WavFileSink, FailedPcmWriteIsReturnedByFinishAtTheLatest) {
  const StreamInfo info = Mono16At8000();
  const std::string path = test::ScratchDir() + "/sink.wav";
  for (const StreamEnd end : {StreamEnd::Whole, StreamEnd::Stopped}) {
    platform::File* out = platform::FileCreate(path.c_str());
    ASSERT_NE(out, nullptr);
    WavFileSink sink(out, MakePcmFormat(OutputMode::UseOriginal, info), info);
    ASSERT_EQ(sink.Begin(), kNoError);
    platform::ArmFault(platform::FaultKind::Write, 1);  // the first after the header
    const uint8_t pcm[3584] = {};
    // Returns the first error, whichever call reports it. Gathering may delay it past all three
    // writes, so the test accepts it from a Write or from Finish.
    const ErrorCode code = [&] {
      for (int i = 0; i < 3; ++i) {
        if (const ErrorCode written = sink.Write(pcm, sizeof pcm)) return written;
      }
      return sink.Finish(end);
    }();
    EXPECT_EQ(code, kErrWriteFile);
    EXPECT_TRUE(sink.FileFailed());
    platform::DisarmFaults();
    platform::FileClose(out);
  }
}

// A stopped stream to a pipe still delivers all the PCM the sink took.
TEST(WavFileSink, StoppedPipeGetsThePcmTaken) {
  const StreamInfo info = Mono16At8000();
  const std::string pipe = test::ScratchDir() + "/pipe";
  ::unlink(pipe.c_str());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string streamed;
  // Opening a pipe for writing blocks until a reader has it open, so the reader must be started
  // before FileCreate. It sees the end of the data only once the writer closes, hence FileClose
  // before join.
  std::thread reader([&] { streamed = test::ReadWholeFile(pipe); });
  platform::File* out = platform::FileCreate(pipe.c_str());
  ASSERT_NE(out, nullptr);
  WavFileSink sink(out, MakePcmFormat(OutputMode::UseOriginal, info), info);
  EXPECT_EQ(sink.Begin(), kNoError);
  const std::string pcm(10001, 'p');
  EXPECT_EQ(sink.Write(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size()), kNoError);
  EXPECT_EQ(sink.Finish(StreamEnd::Stopped), kNoError);
  platform::FileClose(out);
  reader.join();
  ASSERT_GE(streamed.size(), pcm.size());
  // The PCM must be the very end of the stream: a pad byte or list after it would fail here. The
  // size check above keeps the subtraction from wrapping.
  EXPECT_TRUE(streamed.substr(streamed.size() - pcm.size()) == pcm);
}

// A failed or short write or seek anywhere is kErrWriteFile.
TEST(WavFailures, FullDiskReturnsWriteError) {
  platform::File* out = platform::FileCreate("/dev/full");
  ASSERT_NE(out, nullptr);
  const StreamInfo info = Mono16At8000();
  uint32_t dataSizeOffset = 0;
  EXPECT_EQ(WriteWavHeader(out, MakePcmFormat(OutputMode::UseOriginal, info), dataSizeOffset), kErrWriteFile);
  platform::FileClose(out);
}

// A WAV whose PCM runs past the 4 GiB its sizes can hold (a header that
// announced less) fails with the reason, not as a bare write error. The
// file is sparse: the PCM is a hole.
TEST(WavFailures, PcmPastFourGibIsTheOutputTooLarge) {
  const std::string path = test::ScratchDir() + "/big.wav";
  platform::File* out = platform::FileCreate(path.c_str());
  ASSERT_NE(out, nullptr);
  const StreamInfo info = Mono16At8000();
  const ErrorCode code = [&] {
    uint32_t dataSizeOffset = 0, listSizeOffset = 0;
    if (const ErrorCode written = WriteWavHeader(out, MakePcmFormat(OutputMode::UseOriginal, info), dataSizeOffset)) {
      return written;
    }
    // Seeking to 4294967298 puts the list past what 32 bits can hold; cut to 32 bits, that offset
    // would be 2. The 64-bit operand is needed because shifting a plain int by 32 is undefined.
    if (const ErrorCode sought = SeekOutput(out, (int64_t{1} << 32) + 2)) return sought;
    if (const ErrorCode written = WriteInfoList(out, info, listSizeOffset)) return written;
    // The PCM size passed is 0, so this argument cannot reveal the excess; it has to be noticed
    // from the position in the file.
    return PatchWavSizes(out, dataSizeOffset, listSizeOffset, 0);
  }();
  EXPECT_EQ(code, kErrOutputTooLarge);
  platform::FileClose(out);
}

// The call is the 1-based number of the write or seek that fails, counted from the moment the
// fault is armed, just before the header.
struct FaultCase {
  const char* name;
  platform::FaultKind kind;
  uint64_t call;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class WavFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(WavFaultTest, EveryStepReturns104) {
  StreamInfo info{};
  // The title adds the INAM item, which the call numbers below rely on. Without it there would be
  // 8 writes instead of 9, and the LastPatchWrite fault would never be reached.
  SetText(info.title, "title");
  const std::string path = test::ScratchDir() + "/out.wav";
  platform::File* out = platform::FileCreate(path.c_str());
  ASSERT_NE(out, nullptr);
  platform::ArmFault(GetParam().kind, GetParam().call);
  const ErrorCode code = [&] {
    uint32_t dataSizeOffset = 0, listSizeOffset = 0;
    if (const ErrorCode written = WriteWavHeader(out, MakePcmFormat(OutputMode::UseOriginal, info), dataSizeOffset)) {
      return written;
    }
    if (const ErrorCode written = WriteInfoList(out, info, listSizeOffset)) return written;
    return PatchWavSizes(out, dataSizeOffset, listSizeOffset, 0);
  }();
  EXPECT_EQ(code, kErrWriteFile);
  platform::DisarmFaults();
  platform::FileClose(out);
}

// Writes: header 2, LIST 1, size+INFO 1, INAM 1, ISFT 1, then three patches.
// Seeks: the three patches.
INSTANTIATE_TEST_SUITE_P(Calls, WavFaultTest,
                         ::testing::Values(FaultCase{"HeaderWrite", platform::FaultKind::Write, 1},
                                           FaultCase{"SizePlaceholderWrite", platform::FaultKind::Write, 2},
                                           FaultCase{"ItemWrite", platform::FaultKind::Write, 5},
                                           FaultCase{"LastPatchWrite", platform::FaultKind::Write, 9},
                                           FaultCase{"FirstSeek", platform::FaultKind::Seek, 1},
                                           FaultCase{"LastSeek", platform::FaultKind::Seek, 3}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tonvert
