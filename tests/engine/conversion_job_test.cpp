#include "engine/conversion_job.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "engine/identify.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/thread.h"
#include "tests/support/fault_injection.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::FrontEndRecord;
using test::Le32At;
using test::RaHeader;

constexpr size_t kFrame = 20;

// Five groups of one 20-byte frame, 16-bit mono at 8000 Hz, for ra32test.so.
RaHeader PlainHeader() {
  RaHeader header;
  header.flavor = 3;
  header.title = "Song";
  header.copyright = "(c) 1998";
  return header;
}

std::string FiveFrames() { return test::RandomBytes(5 * kFrame, 7); }

std::string PlainRa() { return test::RaFile(PlainHeader(), FiveFrames()); }

std::string PlainRm() {
  RaHeader header = PlainHeader();
  return test::RmFile()
      .Rmf()
      .Prop()
      .Cont("Song", "", "(c) 1998")
      .AudioMdpr(0, header)
      .Data(test::FramesToPackets(0, FiveFrames(), kFrame))
      .str();
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string FileOf(const std::string& path) { return test::ReadWholeFile(path); }

// What the destination held before the job: a WAV the user wants to keep.
const std::string kPreviousWav = std::string("RIFF\x10\0\0\0WAVEan older take\0", 25);

class ConversionJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module.loaded());
    descriptorsBefore = test::OpenDescriptorCount();
    folder = test::ScratchDir();
    output = folder + "/out.wav";
  }
  // The destination holds exactly what it held before the job (nothing, when
  // previous is empty), and no other file was left beside it.
  void ExpectDestinationAsBefore(const std::string& previous) {
    const std::vector<std::string> expected =
        previous.empty() ? std::vector<std::string>{} : std::vector<std::string>{"out.wav"};
    EXPECT_EQ(test::FolderEntries(folder), expected);
    if (!previous.empty()) {
      EXPECT_EQ(FileOf(output), previous);
    }
  }
  // Everything the job opened is closed again, and the module it bound is gone.
  void ExpectNothingLeftOpen() {
    EXPECT_EQ(platform::OpenFileCount(), 0);
    EXPECT_EQ(platform::LoadedLibraryCount(), module.loaded() ? 1 : 0);  // only the test's own reference
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore);
    EXPECT_TRUE(module.ReleaseAndCheckUnloaded());
  }

  test::HeldTestModule module;
  FrontEndRecord record;
  int descriptorsBefore = 0;
  std::string folder;
  std::string output;
};

struct SourceCase {
  const char* name;
  std::string (*bytes)();
};
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class WholeJobTest : public ConversionJobTest, public ::testing::WithParamInterface<SourceCase> {};

// A complete job: the data chunk is the module's output for every frame in
// order, the sizes are patched, the INFO list follows, the codec is freed and
// released once.
TEST_P(WholeJobTest, WritesCompleteWav) {
  const std::string source = test::WriteFixture("in", GetParam().bytes());
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);

  const std::string wav = FileOf(output);
  const std::string data = test::TestModuleOutput16Mono(FiveFrames(), kFrame);
  ASSERT_GT(wav.size(), 44 + data.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32At(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32At(wav, 24), 8000u);
  EXPECT_EQ(Le32At(wav, 40), data.size());
  EXPECT_EQ(wav.substr(44, data.size()), data);
  const size_t list = 44 + data.size();
  EXPECT_EQ(wav.substr(list, 4), "LIST");
  EXPECT_EQ(Le32At(wav, list + 4), wav.size() - list - 8);
  EXPECT_EQ(wav.substr(list + 8, 16), std::string("INFOINAM\x06\0\0\0Song", 16));

  EXPECT_TRUE(record.notices.empty());  // FileQuiet shows nothing
  ASSERT_FALSE(record.positions.empty());
  EXPECT_EQ(record.positions.back(), 100);

  const TestModuleCounts counts = module.Counts();
  EXPECT_EQ(counts.initDecoder, 1u);
  EXPECT_EQ(counts.setFlavor, 1u);
  EXPECT_EQ(counts.lastFlavor, 3u);
  EXPECT_EQ(counts.decode, 5u);
  EXPECT_EQ(counts.freeDecoder, 1u);
  EXPECT_EQ(counts.decodeWhileFree, 0u);
  ExpectNothingLeftOpen();
}

// A stop request ends the job at the next group. Where the destination did
// not exist it keeps a WAV file of the groups decoded so far: sizes patched
// to that PCM, the INFO list after it. The outcome is Stopped, with no error
// code, and says how much was kept.
TEST_P(WholeJobTest, StopKeepsWhatWasWrittenAsAWholeWav) {
  const std::string source = test::WriteFixture("in", GetParam().bytes());
  test::FrontEnd().lastError = kErrNoRealAudioStream;  // the job before's: not this one's
  record.stopAtPosition = 60;
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileWithNotice, OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_TRUE(test::FrontEnd().stopRequested);

  const std::string wav = FileOf(output);
  const std::string data = test::TestModuleOutput16Mono(FiveFrames(), kFrame);
  const uint32_t kept = 3 * 2 * kFrame;  // the third of five groups asked for the stop
  ASSERT_GT(wav.size(), 44u + kept);
  EXPECT_EQ(Le32At(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32At(wav, 40), kept);
  EXPECT_EQ(wav.substr(44, kept), data.substr(0, kept));
  EXPECT_EQ(wav.substr(44 + kept, 4), "LIST");
  EXPECT_EQ(Le32At(wav, 44 + kept + 4), wav.size() - (44 + kept) - 8);
  EXPECT_EQ(test::FrontEnd().jobResult.dataBytes, kept);
  EXPECT_EQ(test::FrontEnd().jobResult.bytesPerSecond, 16000u);
  EXPECT_TRUE(test::FrontEnd().jobResult.outputKept);
  EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"out.wav"});
  EXPECT_TRUE(record.notices.empty());
  EXPECT_EQ(record.positions.back(), 0);

  EXPECT_EQ(module.Counts().freeDecoder, 1u);
  ExpectNothingLeftOpen();
}

// A stop of a job that replaces a file (the user gave leave to replace a
// whole WAV, not to lose it to a part of the new one) leaves that file as
// it was and says so.
TEST_P(WholeJobTest, StopLeavesAReplacedFileAsItWas) {
  const std::string source = test::WriteFixture("in", GetParam().bytes());
  test::WriteWholeFile(output, kPreviousWav);
  record.stopAtPosition = 60;
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);
  EXPECT_FALSE(test::FrontEnd().jobResult.outputKept);
  EXPECT_EQ(test::FrontEnd().jobResult.dataBytes, 0u);
  ExpectDestinationAsBefore(kPreviousWav);
  EXPECT_EQ(module.Counts().freeDecoder, 1u);
  ExpectNothingLeftOpen();
}

// A job told to discard its stopped output (a batch's file) keeps no part
// of a new file: the destination is not written, nothing is left beside
// it, and the result says so; one that replaces a file leaves it as it was.
TEST_P(WholeJobTest, StopWithDiscardWritesNoNewFileAndLeavesAReplacedOneAsItWas) {
  const std::string source = test::WriteFixture("in", GetParam().bytes());
  for (const std::string& previous : {std::string(), std::string(kPreviousWav)}) {
    SCOPED_TRACE(previous.empty() ? "new" : "replacing");
    if (!previous.empty()) test::WriteWholeFile(output, previous);
    record.stopAtPosition = 60;
    ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record,
                             ExistingOutput::Replace, StoppedOutput::Discard));
    EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
    EXPECT_EQ(test::FrontEnd().lastError, kNoError);
    EXPECT_FALSE(test::FrontEnd().jobResult.outputKept);
    EXPECT_EQ(test::FrontEnd().jobResult.outputDiscarded, previous.empty());
    EXPECT_EQ(test::FrontEnd().jobResult.dataBytes, 0u);
    ExpectDestinationAsBefore(previous);
  }
  ExpectNothingLeftOpen();
}

INSTANTIATE_TEST_SUITE_P(Sources, WholeJobTest,
                         ::testing::Values(SourceCase{"RealAudio", PlainRa}, SourceCase{"RealMedia", PlainRm}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConversionJobTest, StopDuringThirdOfFiveGroupsDeliversThree) {
  record.stopAtPosition = 60;
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", PlainRa()), output, OutputSink::FileQuiet,
                           OutputMode::UseOriginal, record));
  EXPECT_EQ(Le32At(FileOf(output), 40), 3 * 2 * kFrame);
  ExpectNothingLeftOpen();
}

// Python's wave module (strict about sizes) opens a stopped conversion with
// the frames that were written, also when they are an odd number of bytes,
// and when resampling ran beside the decoding (its queued blocks are kept).
TEST_F(ConversionJobTest, StoppedWavOpensInPythonWave) {
  struct Case {
    int stopAt;
    uint16_t bits;
    OutputMode mode;
    uint16_t frameSize;
    uint32_t keptBytes;  // 0: whatever the resampler had made of the groups
  };
  for (const Case c :
       {Case{60, 16, OutputMode::UseOriginal, 21, 3 * 2 * 21}, Case{20, 8, OutputMode::UseOriginal, 21, 21},
        Case{60, 16, OutputMode::ResampleForCD, 1000, 0}}) {
    RaHeader header = PlainHeader();
    header.bitsPerSample = c.bits;
    header.frameSize = c.frameSize;
    FrontEndRecord stopping;
    stopping.stopAtPosition = c.stopAt;
    const std::string source = test::WriteFixture("in.ra", test::RaFile(header, test::RandomBytes(5 * c.frameSize, 3)));
    std::filesystem::remove(output);  // a stop keeps its part only where there was no file
    ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, c.mode, stopping));
    ASSERT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
    const uint64_t kept = test::FrontEnd().jobResult.dataBytes;
    if (c.keptBytes != 0) {
      EXPECT_EQ(kept, c.keptBytes);
    }
    const std::string wav = FileOf(output);
    const uint32_t frameBytes = test::Le16At(wav, 32);
    ASSERT_GT(kept, 0u);
    EXPECT_EQ(Le32At(wav, 40), kept);
    std::string printed;
    ASSERT_EQ(test::RunCommand("python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                               "print(w.getnframes(), w.getsampwidth())\" " +
                                   output + " 2>&1",
                               &printed),
              0)
        << printed;
    EXPECT_EQ(printed, std::to_string(kept / frameBytes) + " " + std::to_string(c.bits / 8) + "\n");
  }
  ExpectNothingLeftOpen();
}

TEST_F(ConversionJobTest, MakeStereoDoublesEveryMonoSample) {
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", PlainRa()), output, OutputSink::FileQuiet,
                           OutputMode::MakeStereo, record));
  const std::string mono = test::TestModuleOutput16Mono(FiveFrames(), kFrame);
  std::string stereo;
  for (size_t i = 0; i < mono.size(); i += 2) stereo += mono.substr(i, 2) + mono.substr(i, 2);
  const std::string wav = FileOf(output);
  EXPECT_EQ(test::Le16At(wav, 22), 2u);
  EXPECT_EQ(Le32At(wav, 40), stereo.size());
  EXPECT_EQ(wav.substr(44, stereo.size()), stereo);
  ExpectNothingLeftOpen();
}

// Resampled output: 44100 Hz 16-bit stereo, and the data size counts every
// byte between the header and the LIST chunk, the final flush included.
TEST_F(ConversionJobTest, ResampleForCdSizesMatchTheFile) {
  const std::string audio = test::RandomBytes(400 * kFrame, 11);
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", test::RaFile(PlainHeader(), audio)), output,
                           OutputSink::FileQuiet, OutputMode::ResampleForCD, record));
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);
  const std::string wav = FileOf(output);
  EXPECT_EQ(test::Le16At(wav, 22), 2u);
  EXPECT_EQ(Le32At(wav, 24), 44100u);
  EXPECT_EQ(test::Le16At(wav, 34), 16u);
  const uint32_t data = Le32At(wav, 40);
  EXPECT_GT(data, 0u);
  EXPECT_EQ(data % 4, 0u);
  EXPECT_EQ(wav.substr(44 + data, 4), "LIST");
  EXPECT_EQ(Le32At(wav, 4), wav.size() - 8);
  ExpectNothingLeftOpen();
}

// A job tells its end to its observer and waits for nobody: a FileWithNotice
// job that succeeded asks its front end for "Conversion completed" by its
// result. A job starts once: a second start is refused and opens nothing.
TEST_F(ConversionJobTest, EndIsObservedWithoutWaitingAndASecondStartOpensNothing) {
  const std::string source = test::WriteFixture("in.ra", PlainRa());
  JobRequest request;
  request.source = source;
  request.destination = output;
  request.sink = OutputSink::FileWithNotice;
  std::vector<JobResult> ends;
  JobObservers observers;
  observers.ended = [&ends](const JobResult& result) { ends.push_back(result); };
  ConversionJob job(request, observers);
  ASSERT_TRUE(job.Start());
  const JobResult result = job.Wait();
  EXPECT_EQ(result.outcome, JobOutcome::Succeeded);
  EXPECT_TRUE(AsksForCompletionNotice(OutputSink::FileWithNotice, result));
  EXPECT_FALSE(AsksForCompletionNotice(OutputSink::FileQuiet, result));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].dataBytes, result.dataBytes);

  const std::string before = FileOf(output);
  std::remove(output.c_str());
  EXPECT_FALSE(job.Start());
  EXPECT_FALSE(Exists(output));
  EXPECT_EQ(job.Wait().outcome, JobOutcome::Succeeded);  // the one run's result stands
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_FALSE(before.empty());
  ExpectNothingLeftOpen();
}

struct FailureCase {
  const char* name;
  std::string (*bytes)();
  ErrorCode code;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

RaHeader WithCodec(const char* codec) {
  RaHeader header = PlainHeader();
  header.codecName = codec;
  return header;
}

class JobFailureTest : public ConversionJobTest, public ::testing::WithParamInterface<FailureCase> {};

// Failures before the header: the code is left in lastError and the
// destination holds what it held (an older WAV, or nothing); nothing is left
// open and the bar is back at 0.
TEST_P(JobFailureTest, EndsWithCodeAndDestinationAsItWas) {
  const std::string source = test::WriteFixture("in", GetParam().bytes());
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileWithNotice, OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, GetParam().code);
  ExpectDestinationAsBefore("");
  test::WriteWholeFile(output, kPreviousWav);
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileWithNotice, OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, GetParam().code);
  ExpectDestinationAsBefore(kPreviousWav);
  EXPECT_TRUE(record.notices.empty());
  ASSERT_FALSE(record.positions.empty());
  EXPECT_EQ(record.positions.back(), 0);
  EXPECT_EQ(module.Counts().decode, 0u);
  EXPECT_EQ(module.Counts().freeDecoder, module.Counts().initDecoder);
  ExpectNothingLeftOpen();
  // The Load command (and info) classify the file alike, with the same code.
  StreamInfo loaded;
  EXPECT_FALSE(IdentifySourceFile(source.c_str(), loaded));
  EXPECT_EQ(test::FrontEnd().lastError, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, JobFailureTest,
    ::testing::Values(
        FailureCase{"ThreeBytes", [] { return std::string(".ra"); }, kErrReadFile},
        FailureCase{"EmptyFile", [] { return std::string(); }, kErrReadFile},
        FailureCase{"RiffFile", [] { return std::string("RIFF\x24\0\0\0WAVEfmt ", 16); }, kErrNotRealAudio},
        FailureCase{"RaCutInHeader", [] { return PlainRa().substr(0, 30); }, kErrReadFile},
        FailureCase{"RmWithoutRealAudio", [] { return test::RmFile().Rmf().Data({}).str(); }, kErrNoRealAudioStream},
        FailureCase{"MissingCodec", [] { return test::RaFile(WithCodec("nosuchcodec"), FiveFrames()); }, kErrNoCodec},
        FailureCase{"PathInCodecName", [] { return test::RaFile(WithCodec("../lib/tonvert/ra32test"), FiveFrames()); },
                    kErrNoCodec},
        FailureCase{"CodecWithoutFreeDecoder", [] { return test::RaFile(WithCodec("nofree"), FiveFrames()); },
                    kErrNoCodec},
        FailureCase{"ThreeChannels",
                    [] {
                      RaHeader header = PlainHeader();
                      header.channels = 3;
                      return test::RaFile(header, FiveFrames());
                    },
                    kErrUnsupportedLayout},
        FailureCase{"RaInterleavedNot12x228",
                    [] {
                      RaHeader header = PlainHeader();
                      header.interleaveFactor = 6;
                      header.frameSize = 200;
                      return test::RaFile(header, test::RandomBytes(1200, 3));
                    },
                    kErrUnsupportedLayout},
        FailureCase{"CodecDataTheRecordDoesNotHold",
                    [] {
                      RaHeader header = test::Version5Header();
                      header.codecName = "test";
                      header.codecData = std::string(kMaxCodecDataSize + 1, 'c');
                      return test::RaFile(header, FiveFrames());
                    },
                    kErrUnsupportedLayout},
        FailureCase{"GenrWithoutPacketSize",
                    [] {
                      RaHeader header = test::Version5Header();
                      header.codecName = "test";
                      header.interleaverId = "genr";
                      return test::RaFile(header, FiveFrames());
                    },
                    kErrUnsupportedLayout},
        FailureCase{"ZeroSampleRate",
                    [] {
                      RaHeader header = PlainHeader();
                      header.sampleRate = 0;
                      return test::RaFile(header, FiveFrames());
                    },
                    kErrUnsupportedLayout}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConversionJobTest, CodecRefusingFormatIs107AndIsReleased) {
  module.RefuseInit(true);
  test::WriteWholeFile(output, kPreviousWav);
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", PlainRa()), output, OutputSink::FileQuiet,
                           OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, kErrCodecInit);
  ExpectDestinationAsBefore(kPreviousWav);
  EXPECT_EQ(module.Counts().initDecoder, 1u);
  EXPECT_EQ(module.Counts().freeDecoder, 0u);
  ExpectNothingLeftOpen();
}

TEST_F(ConversionJobTest, FullDiskIs104) {
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", PlainRa()), "/dev/full", OutputSink::FileQuiet,
                           OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, kErrWriteFile);
  EXPECT_EQ(module.Counts().freeDecoder, 1u);
  // The result names the side and keeps the system's reason.
  EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Destination);
  EXPECT_EQ(test::FrontEnd().jobResult.systemError, ENOSPC);
  ExpectNothingLeftOpen();
}

// Resampling writes the WAV from a queued sink's thread: the reason of its
// failed write is the destination's all the same.
TEST_F(ConversionJobTest, FullDiskWhileRoutingKeepsTheDestinationsReason) {
  const std::string source =
      test::WriteFixture("in.ra", test::RaFile(PlainHeader(), test::RandomBytes(4000 * kFrame, 7)));
  ASSERT_TRUE(test::RunJob(source, "/dev/full", OutputSink::FileQuiet, OutputMode::ResampleForCD, record));
  EXPECT_EQ(test::FrontEnd().lastError, kErrWriteFile);
  EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Destination);
  EXPECT_EQ(test::FrontEnd().jobResult.systemError, ENOSPC);
  ExpectNothingLeftOpen();
}

// Failures of the output while the job writes it: a write inside the data,
// a full disk, a close that reports a delayed write error. Each is kErrWriteFile, and
// the destination keeps the WAV it held, byte for byte, with nothing left
// beside it.
TEST_F(ConversionJobTest, OutputFailureIs104AndKeepsThePreviousWav) {
  platform::ArmFault(platform::FaultKind::Write, 0);  // count the writes of a whole job
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", PlainRa()), output, OutputSink::FileQuiet,
                           OutputMode::UseOriginal, record));
  const uint64_t writes = platform::FaultCallCount(platform::FaultKind::Write);
  struct Case {
    const char* name;
    platform::FaultKind kind;
    uint64_t call;
  };
  for (const Case c : {Case{"write inside the data", platform::FaultKind::Write, 4},  // header, size, group 1, group 2
                       Case{"full disk at the INFO list", platform::FaultKind::Write, 8},
                       Case{"first size patch", platform::FaultKind::Write, writes - 2},
                       Case{"RIFF size patch, the last write", platform::FaultKind::Write, writes},
                       Case{"close", platform::FaultKind::Close, 1}}) {
    SCOPED_TRACE(c.name);
    test::WriteWholeFile(output, kPreviousWav);
    platform::ArmFault(c.kind, c.call);
    ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", PlainRa()), output, OutputSink::FileQuiet,
                             OutputMode::UseOriginal, record));
    platform::DisarmFaults();
    EXPECT_EQ(test::FrontEnd().lastError, kErrWriteFile);
    EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Failed);
    EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Destination);
    EXPECT_EQ(test::FrontEnd().jobResult.systemError, EIO);  // what an injected fault stands for
    ExpectDestinationAsBefore(kPreviousWav);
  }
  EXPECT_EQ(module.Counts().freeDecoder, 6u);
  ExpectNothingLeftOpen();
}

// A read error of the source (not its end) inside the data: kErrReadFile, and the
// destination keeps what it held.
TEST_F(ConversionJobTest, ReadFailureInsideDataIs102) {
  // Longer than the platform's read buffer, so that the source is read from
  // the system more than once.
  const std::string source =
      test::WriteFixture("in.ra", test::RaFile(PlainHeader(), test::RandomBytes(5000 * kFrame, 7)));
  platform::ArmFault(platform::FaultKind::Read, 0);  // count the reads of a whole job
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  const uint64_t reads = platform::FaultCallCount(platform::FaultKind::Read);
  ASSERT_EQ(test::FrontEnd().lastError, kNoError);

  test::WriteWholeFile(output, kPreviousWav);
  platform::ArmFault(platform::FaultKind::Read, reads);  // the last one, past the first buffer
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  platform::DisarmFaults();
  EXPECT_EQ(test::FrontEnd().lastError, kErrReadFile);
  EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Source);
  EXPECT_EQ(test::FrontEnd().jobResult.systemError, EIO);  // what an injected fault stands for
  ExpectDestinationAsBefore(kPreviousWav);
  EXPECT_EQ(module.Counts().freeDecoder, 2u);
  ExpectNothingLeftOpen();
}

// A WAV file holds at most 4 GiB: a source whose header says it would give
// more (here 6.8 hours at 8000 bits per second, resampled for CD) is refused
// with a code of its own before anything is written, and the destination
// keeps what it held. The audio is a sparse file, so the test is quick.
TEST_F(ConversionJobTest, OutputPastFourGibIsRefusedBeforeWriting) {
  RaHeader header = PlainHeader();
  header.bitRateValue = 60000;  // bytes per minute: 8000 bits per second
  const uint32_t audioBytes = static_cast<uint32_t>(6.8 * 3600 * 1000);
  header.audioBytes = audioBytes;
  const std::string source = test::WriteFixture("long.ra", test::RaFile(header, FiveFrames()));
  std::filesystem::resize_file(source, std::filesystem::file_size(source) + audioBytes);
  test::WriteWholeFile(output, kPreviousWav);
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::ResampleForCD, record));
  EXPECT_EQ(test::FrontEnd().lastError, kErrOutputTooLarge);
  EXPECT_EQ(module.Counts().decode, 0u);
  ExpectDestinationAsBefore(kPreviousWav);

  // The same length in the file's own format (16000 bytes a second) fits.
  test::SetJobMode(OutputMode::UseOriginal);
  ASSERT_TRUE(test::StartJob(source.c_str(), output.c_str(), record, OutputSink::FileQuiet));
  test::RequestStop();  // no need to convert it all
  ASSERT_TRUE(test::WaitForJobEnd());
  EXPECT_NE(test::FrontEnd().jobResult.code, kErrOutputTooLarge);
  ExpectNothingLeftOpen();
}

// The finished WAV takes the place of the destination as a plain create would
// leave it: a new file gets 0666 less the umask, a file it replaces keeps its
// permissions, and through a symbolic link the file it points to is replaced
// while the link stays.
TEST_F(ConversionJobTest, ReplacedDestinationKeepsWhatAPlainCreateKeeps) {
  const std::string source = test::WriteFixture("in.ra", PlainRa());
  const mode_t umaskBefore = ::umask(027);
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  ::umask(umaskBefore);
  const std::string wav = FileOf(output);
  ASSERT_GT(wav.size(), 44u);
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(output).permissions(), fs::perms(0640));

  fs::permissions(output, fs::perms(0604));
  test::WriteWholeFile(output, kPreviousWav);
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  EXPECT_EQ(FileOf(output), wav);
  EXPECT_EQ(fs::status(output).permissions(), fs::perms(0604));

  const std::string link = folder + "/link.wav";
  fs::create_symlink("out.wav", link);
  test::WriteWholeFile(output, kPreviousWav);
  ASSERT_TRUE(test::RunJob(source, link, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(FileOf(output), wav);
  EXPECT_EQ(test::FolderEntries(folder), (std::vector<std::string>{"link.wav", "out.wav"}));
  ExpectNothingLeftOpen();
}

// A destination that is no regular file is written as it is: /dev/null takes
// the whole job, a FIFO receives the WAV as a stream, whose sizes cannot be
// patched: RIFF and data sizes 0xFFFFFFFF ("to the end"), the INFO list
// before the data, the PCM the same as the file's. sox and Python's wave
// read every sample of it.
TEST_F(ConversionJobTest, DeviceOrPipeDestinationIsWrittenAsAStream) {
  const std::string source = test::WriteFixture("in.ra", PlainRa());
  ASSERT_TRUE(test::RunJob(source, "/dev/null", OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);

  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  const std::string wav = FileOf(output);
  const uint32_t dataBytes = Le32At(wav, 40);
  const std::string pcm = wav.substr(44, dataBytes);
  const std::string list = wav.substr(44 + dataBytes + (dataBytes & 1));
  const std::string pipe = folder + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string streamed;
  std::thread reader([&] { streamed = test::ReadWholeFile(pipe); });
  ASSERT_TRUE(test::RunJob(source, pipe, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  reader.join();
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);
  EXPECT_EQ(streamed.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32At(streamed, 4), 0xFFFFFFFFu);
  EXPECT_EQ(streamed.substr(8, 28), wav.substr(8, 28));  // WAVE and the fmt chunk
  EXPECT_EQ(streamed.substr(36, list.size()), list);
  EXPECT_EQ(streamed.substr(36 + list.size(), 4), "data");
  EXPECT_EQ(Le32At(streamed, 40 + list.size()), 0xFFFFFFFFu);
  EXPECT_TRUE(streamed.substr(44 + list.size()) == pcm);

  const std::string frames = std::to_string(pcm.size() / 2);
  for (const std::string& count :
       {std::string("sox -t wav - -t raw - 2>/dev/null | wc -c | awk '{print $1 / 2}'"),
        std::string(
            "python3 -c 'import wave,sys; w=wave.open(sys.stdin.buffer); print(len(w.readframes(1<<30)) // 2)'")}) {
    std::string printed;
    std::thread feeder([&] { test::RunCommand("(" + count + ") < " + pipe, &printed); });
    ASSERT_TRUE(test::RunJob(source, pipe, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
    feeder.join();
    EXPECT_EQ(printed, frames + "\n") << count;
  }
  ExpectNothingLeftOpen();
}

// A FIFO that no reader opens holds the job at its start, but a stop ends
// the wait at once, and nothing is written.
TEST_F(ConversionJobTest, StopEndsTheWaitForAReader) {
  const std::string source = test::WriteFixture("in.ra", PlainRa());
  const std::string pipe = folder + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_TRUE(test::StartJob(source.c_str(), pipe.c_str(), record, OutputSink::FileQuiet));
  platform::SleepMilliseconds(100);
  EXPECT_TRUE(test::FrontEnd().busy);
  test::RequestStop();
  ASSERT_TRUE(test::WaitForJobEnd());
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_FALSE(test::FrontEnd().jobResult.outputKept);
  EXPECT_EQ(module.Counts().decode, 0u);
  ExpectNothingLeftOpen();
}

// A stop during the walk that classifies a .rm source ends the job as
// stopped, before a codec is bound, with no code and nothing written.
TEST_F(ConversionJobTest, StopDuringTheClassifyingWalkIsAStop) {
  RaHeader header = PlainHeader();
  const std::string source =
      test::WriteFixture("long.rm", test::RmFile()
                                        .Rmf()
                                        .AudioMdpr(0, header)
                                        .Data(test::FramesToPackets(0, test::RandomBytes(400000 * kFrame, 3), kFrame))
                                        .str());
  ASSERT_TRUE(test::StartJob(source.c_str(), output.c_str(), record, OutputSink::FileQuiet));
  test::RequestStop();
  ASSERT_TRUE(test::WaitForJobEnd());
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_EQ(test::FrontEnd().jobResult.code, kNoError);
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);
  EXPECT_EQ(module.Counts().initDecoder, 0u);
  ExpectDestinationAsBefore("");
  ExpectNothingLeftOpen();
}

// Anything at the destination but a regular file, a FIFO or a character
// device is refused before anything is written: a WAV file over a block
// device or a socket would destroy what it holds.
TEST_F(ConversionJobTest, BlockDeviceOrSocketDestinationIsRefused) {
  const std::string source = test::WriteFixture("in.ra", PlainRa());
  std::vector<std::string> refused;
  const std::string socket = folder + "/socket";
  ASSERT_EQ(
      test::RunCommand("python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " + socket), 0);
  refused.push_back(socket);
  const std::string device = folder + "/block";
  if (::mknod(device.c_str(), S_IFBLK | 0600, makedev(7, 200)) == 0) refused.push_back(device);
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_FALSE(test::RunJob(source, path, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
    EXPECT_EQ(test::FrontEnd().jobResult.code, kErrOpenFile);
    EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Destination);
    EXPECT_EQ(test::FrontEnd().jobResult.systemError, ENOTSUP);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  ExpectNothingLeftOpen();
}

TEST_F(ConversionJobTest, MissingSourceIs103AndCreatesNoOutput) {
  EXPECT_FALSE(
      test::StartJob((test::ScratchDir() + "/missing.ra").c_str(), output.c_str(), record, OutputSink::FileWithNotice));
  EXPECT_EQ(test::FrontEnd().lastError, kErrOpenFile);
  EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Source);
  EXPECT_EQ(test::FrontEnd().jobResult.systemError, ENOENT);
  EXPECT_FALSE(test::FrontEnd().busy);
  EXPECT_FALSE(Exists(output));
  ExpectNothingLeftOpen();
}

TEST_F(ConversionJobTest, OutputInMissingFolderIs103AndClosesSource) {
  const std::string source = test::WriteFixture("in.ra", PlainRa());
  EXPECT_FALSE(test::StartJob(source.c_str(), (test::ScratchDir() + "/no/such/folder/out.wav").c_str(), record,
                              OutputSink::FileQuiet));
  EXPECT_EQ(test::FrontEnd().lastError, kErrOpenFile);
  EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Destination);
  EXPECT_EQ(test::FrontEnd().jobResult.systemError, ENOENT);
  EXPECT_FALSE(test::FrontEnd().busy);
  // The source is not held: it opens again (it is locked while open).
  platform::File* again = platform::FileOpenRead(source.c_str());
  EXPECT_NE(again, nullptr);
  platform::FileClose(again);
  ExpectNothingLeftOpen();
}

// Below a destination root a link is not followed, however late it was
// put there: the start is refused with its own code, and the file it leads
// to stays as it was; the root itself is followed as named.
TEST_F(ConversionJobTest, LinkBelowTheDestinationRootIs115AndLeadsNowhere) {
  namespace fs = std::filesystem;
  const std::string source = test::WriteFixture("in.ra", PlainRa());
  const std::string root = folder + "/named";
  fs::create_directory_symlink(".", root);
  fs::create_symlink("precious.conf", folder + "/top.wav");
  test::WriteWholeFile(folder + "/precious.conf", "precious");
  EXPECT_FALSE(test::StartJob(source.c_str(), (root + "/top.wav").c_str(), record, OutputSink::FileQuiet,
                              ExistingOutput::Replace, root.c_str()));
  EXPECT_EQ(test::FrontEnd().lastError, kErrLinkBelowDestination);
  EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Destination);
  EXPECT_EQ(test::FrontEnd().jobResult.systemError, ELOOP);
  EXPECT_EQ(FileOf(folder + "/precious.conf"), "precious");
  EXPECT_TRUE(fs::is_symlink(folder + "/top.wav"));

  ASSERT_TRUE(test::StartJob(source.c_str(), (root + "/out.wav").c_str(), record, OutputSink::FileQuiet,
                             ExistingOutput::Replace, root.c_str()));
  ASSERT_TRUE(test::WaitForJobEnd());
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);
  EXPECT_GT(FileOf(output).size(), 44u);
  ExpectNothingLeftOpen();
}

// Creating the output truncates it, so the source itself is refused as the
// destination, under any spelling of its path.
TEST_F(ConversionJobTest, DestinationThatIsTheSourceIsRefused) {
  const std::string source = test::WriteFixture("song.wav", PlainRa());
  const std::string sourceFolder = std::filesystem::path(source).parent_path();
  const std::string link = sourceFolder + "/link.wav";
  std::filesystem::create_hard_link(source, link);
  for (const std::string& destination : {source, sourceFolder + "/./song.wav", link}) {
    test::FrontEnd().lastError = kNoError;
    EXPECT_FALSE(test::StartJob(source.c_str(), destination.c_str(), record, OutputSink::FileQuiet)) << destination;
    EXPECT_EQ(test::FrontEnd().lastError, kErrOpenFile);
    EXPECT_EQ(test::FrontEnd().jobResult.side, FailedSide::Destination);
    EXPECT_EQ(test::FrontEnd().jobResult.systemError, 0);  // refused by rule, not by the system
  }
  EXPECT_EQ(FileOf(source), PlainRa());
  ExpectNothingLeftOpen();
}

TEST_F(ConversionJobTest, ThreadThatCannotStartIs113WithFilesClosed) {
  const std::string source = test::WriteFixture("in.ra", PlainRa());
  platform::ArmFault(platform::FaultKind::ThreadStart, 1);
  EXPECT_FALSE(test::StartJob(source.c_str(), output.c_str(), record, OutputSink::FileQuiet));
  platform::DisarmFaults();
  EXPECT_EQ(test::FrontEnd().lastError, kErrStartThread);
  EXPECT_FALSE(test::FrontEnd().busy);
  ExpectNothingLeftOpen();
  // Nothing stays behind that would refuse the next start.
  ASSERT_TRUE(test::RunJob(source, output, OutputSink::FileQuiet, OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);  // the next job's own result
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);
  EXPECT_GT(FileOf(output).size(), 44u);
}

// Playback ignores the destination path: it is never created, also when the
// device cannot be opened.
TEST_F(ConversionJobTest, PlaybackNeverCreatesDestination) {
  test::FrontEnd().playbackDevice = "tonvert_no_such_device";
  ASSERT_TRUE(test::RunJob(test::WriteFixture("in.ra", PlainRa()), output, OutputSink::Playback,
                           OutputMode::UseOriginal, record));
  EXPECT_EQ(test::FrontEnd().lastError, kErrOpenDevice);
  EXPECT_FALSE(Exists(output));
  EXPECT_EQ(module.Counts().freeDecoder, 1u);
  ExpectNothingLeftOpen();
}

}  // namespace
}  // namespace tonvert

namespace tonvert {
namespace {

// A few stray bytes after the last chunk make a field reader fail with kErrReadFile while
// the file is still converted whole: the job's result is success, whatever
// code the job before it left.
TEST_F(ConversionJobTest, SucceedingJobReportsSuccessWhateverCameBefore) {
  for (ErrorCode before : {kNoError, kErrNoCodec}) {
    test::FrontEnd().lastError = before;
    FrontEndRecord jobRecord;
    ASSERT_TRUE(test::RunJob(test::WriteFixture("in.rm", PlainRm() + "JUNK\x01"), output, OutputSink::FileQuiet,
                             OutputMode::UseOriginal, jobRecord));
    EXPECT_EQ(test::FrontEnd().lastError, kNoError);
    EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);
    const std::string wav = FileOf(output);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(Le32At(wav, 40), 5 * kFrame * 2);
  }
  ExpectNothingLeftOpen();
}

// Jobs in a row in one process, as a batch runs them: each reports its own
// outcome, a failure and then a success.
TEST_F(ConversionJobTest, JobsInARowReportTheirOwnOutcome) {
  FrontEndRecord jobRecord;
  ASSERT_TRUE(test::RunJob(test::WriteFixture("bad.ra", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)), output,
                           OutputSink::FileQuiet, OutputMode::UseOriginal, jobRecord));
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Failed);
  EXPECT_EQ(test::FrontEnd().jobResult.code, kErrNotRealAudio);
  EXPECT_EQ(test::FrontEnd().lastError, kErrNotRealAudio);

  ASSERT_TRUE(test::RunJob(test::WriteFixture("good.ra", PlainRa()), output, OutputSink::FileQuiet,
                           OutputMode::UseOriginal, jobRecord));
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);
  EXPECT_EQ(test::FrontEnd().jobResult.code, kNoError);
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);

  // A start refused before any worker ran is the result too.
  EXPECT_FALSE(test::StartJob("/nonexistent/in.ra", output.c_str(), jobRecord, OutputSink::FileQuiet));
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Failed);
  EXPECT_EQ(test::FrontEnd().jobResult.code, kErrOpenFile);
  ExpectNothingLeftOpen();
}

}  // namespace
}  // namespace tonvert
