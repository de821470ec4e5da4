// Whole jobs that write FLAC: the samples are the WAV job's, byte for byte,
// in every output form; the texts travel as Vorbis comments in UTF-8; a stop
// keeps a FLAC file that verifies; a pipe gets a stream without seeks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "engine/conversion_job.h"
#include "platform/file.h"
#include "sinks/flac_writer.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/flac_decode.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::DecodedFlac;
using test::FlacComment;

struct FormCase {
  const char* name;
  OutputMode mode;
  bool equalizer;
  uint16_t bits;
  uint16_t channels;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

constexpr uint16_t kFrame = 400;
constexpr int kFrames = 40;  // two seconds at 8000 Hz: several FLAC blocks

test::RaHeader Header(const FormCase& c) {
  test::RaHeader header;
  header.frameSize = kFrame;
  header.bitsPerSample = c.bits;
  header.channels = c.channels;
  return header;
}

// A RealMedia file, whose texts include a comment: a Windows-1252 title, a
// UTF-8 author.
std::string Source(const FormCase& c) {
  return test::WriteFixture("in.rm",
                            test::RmFile()
                                .Rmf()
                                .Prop()
                                .Cont("Caf\xe9 \x93live\x94", "Zo\xc3\xab", "(c) 1998", "notes")
                                .AudioMdpr(0, Header(c))
                                .Data(test::FramesToPackets(0, test::RandomBytes(kFrames * kFrame, 11), kFrame))
                                .str());
}

// The PCM of a complete WAV file.
std::string WavData(const std::string& wav) {
  if (wav.size() < 44) return "";
  return wav.substr(44, test::Le32At(wav, 40));
}

void SetEqualizer(bool enabled) {
  EqualizerSettings& eq = test::FrontEnd().equalizer;
  eq.preampPosition = enabled ? 62 : kNeutralPosition;
  for (int band = 0; band < kBandCount; ++band) eq.bandPosition[band] = enabled ? 30 + 4 * band : kNeutralPosition;
  eq.enabled = enabled;
  test::FrontEnd().curveDirty = true;
}

// `flac -t`: the reference tool's own check of every frame and of the MD5.
bool FlacToolVerifies(const std::string& path) { return test::RunCommand("flac -t -s '" + path + "' 2>&1") == 0; }

class FlacJobTest : public ::testing::TestWithParam<FormCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.loaded());
    folder_ = test::ScratchDir();
    SetEqualizer(GetParam().equalizer);
  }

  // Converts `source` to `name` in the folder in `format`; returns the file's bytes.
  std::string Convert(const std::string& source, const std::string& name, OutputFormat format,
                      test::FrontEndRecord& record) {
    test::SetJobFormat(format, kDefaultFlacCompressionLevel);
    EXPECT_TRUE(test::RunJob(source, folder_ + "/" + name, OutputSink::FileQuiet, GetParam().mode, record));
    return test::ReadWholeFile(folder_ + "/" + name);
  }

  test::HeldTestModule module_;
  std::string folder_;
};

TEST_P(FlacJobTest, DecodesToTheWavSamplesWithTheTextsAsUtf8Comments) {
  const std::string source = Source(GetParam());
  test::FrontEndRecord wavRecord;
  const std::string wav = Convert(source, "out.wav", OutputFormat::Wav, wavRecord);
  ASSERT_EQ(test::FrontEnd().lastError, kNoError);
  test::FrontEndRecord flacRecord;
  const std::string flac = Convert(source, "out.flac", OutputFormat::Flac, flacRecord);
  ASSERT_EQ(test::FrontEnd().lastError, kNoError);
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);

  const DecodedFlac decoded = test::DecodeFlac(flac);
  const std::string pcm = WavData(wav);
  ASSERT_TRUE(decoded.ok);
  EXPECT_TRUE(decoded.md5Set);
  EXPECT_EQ(decoded.channels, test::Le16At(wav, 22));
  EXPECT_EQ(decoded.sampleRate, test::Le32At(wav, 24));
  EXPECT_EQ(decoded.bitsPerSample, test::Le16At(wav, 34));
  EXPECT_EQ(decoded.totalSamples, pcm.size() / test::Le16At(wav, 32));
  EXPECT_GT(pcm.size(), 0u);
  EXPECT_TRUE(decoded.pcm == pcm) << decoded.pcm.size() << " bytes decoded, " << pcm.size() << " in the WAV";
  EXPECT_EQ(test::FrontEnd().jobResult.dataBytes, pcm.size());
  EXPECT_EQ(flacRecord.positions.back(), 100);

  EXPECT_EQ(FlacComment(decoded, "TITLE"), "Caf\xc3\xa9 \xe2\x80\x9clive\xe2\x80\x9d");
  EXPECT_EQ(FlacComment(decoded, "ARTIST"), "Zo\xc3\xab");
  EXPECT_EQ(FlacComment(decoded, "COPYRIGHT"), "(c) 1998");
  EXPECT_EQ(FlacComment(decoded, "COMMENT"), "notes");
  EXPECT_EQ(FlacComment(decoded, "ENCODER"), FlacEncoderName());
  EXPECT_EQ(std::string(FlacEncoderName()).rfind("TonVert ", 0), 0u);
  EXPECT_TRUE(FlacToolVerifies(folder_ + "/out.flac"));
  EXPECT_EQ(platform::OpenFileCount(), 0);
}

// A stop keeps what was converted as a FLAC file of its own: it verifies,
// and its samples are those of a WAV job stopped at the same point.
TEST_P(FlacJobTest, StoppedFlacVerifiesAndHoldsTheSamplesOfAStoppedWav) {
  const std::string source = Source(GetParam());
  test::FrontEndRecord stoppingWav;
  stoppingWav.stopAtPosition = 40;
  const std::string pcm = WavData(Convert(source, "out.wav", OutputFormat::Wav, stoppingWav));
  ASSERT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  test::FrontEndRecord stopping;
  stopping.stopAtPosition = 40;
  const std::string flac = Convert(source, "out.flac", OutputFormat::Flac, stopping);
  EXPECT_EQ(test::FrontEnd().lastError, kNoError);
  ASSERT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_TRUE(test::FrontEnd().jobResult.outputKept);

  const DecodedFlac decoded = test::DecodeFlac(flac);
  ASSERT_TRUE(decoded.ok);
  EXPECT_TRUE(decoded.md5Set);
  EXPECT_GT(decoded.pcm.size(), 0u);
  EXPECT_EQ(decoded.pcm.size(), test::FrontEnd().jobResult.dataBytes);
  EXPECT_EQ(decoded.totalSamples * decoded.channels * decoded.bitsPerSample / 8, decoded.pcm.size());
  EXPECT_TRUE(decoded.pcm == pcm) << decoded.pcm.size() << " bytes decoded, " << pcm.size() << " in the WAV";
  EXPECT_TRUE(FlacToolVerifies(folder_ + "/out.flac"));
  EXPECT_EQ(test::FolderEntries(folder_), (std::vector<std::string>{"out.flac", "out.wav"}));
  EXPECT_EQ(platform::OpenFileCount(), 0);
}

// A pipe cannot be seeked back: the stream is written straight through,
// without total samples or MD5 in its header, and decodes all the same.
TEST_P(FlacJobTest, PipeTakesAStreamThatDecodes) {
  const std::string source = Source(GetParam());
  test::FrontEndRecord whole;
  const std::string pcm = WavData(Convert(source, "out.wav", OutputFormat::Wav, whole));
  const std::string pipe = folder_ + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string streamed;
  std::thread reader([&] { streamed = test::ReadWholeFile(pipe); });
  test::SetJobFormat(OutputFormat::Flac, 0);
  test::FrontEndRecord record;
  ASSERT_TRUE(test::RunJob(source, pipe, OutputSink::FileQuiet, GetParam().mode, record));
  reader.join();
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Succeeded);
  const DecodedFlac decoded = test::DecodeFlac(streamed);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.totalSamples, 0u);
  EXPECT_TRUE(decoded.pcm == pcm);
  EXPECT_EQ(FlacComment(decoded, "ARTIST"), "Zo\xc3\xab");
}

INSTANTIATE_TEST_SUITE_P(Forms, FlacJobTest,
                         ::testing::Values(FormCase{"Original16Mono", OutputMode::UseOriginal, false, 16, 1},
                                           FormCase{"Stereo16", OutputMode::MakeStereo, false, 16, 1},
                                           FormCase{"Cd", OutputMode::ResampleForCD, false, 16, 1},
                                           FormCase{"CdEqualizer", OutputMode::ResampleForCD, true, 16, 1},
                                           FormCase{"Original8Stereo", OutputMode::UseOriginal, false, 8, 2},
                                           FormCase{"Stereo8", OutputMode::MakeStereo, false, 8, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// FLAC has no 4 GiB limit: the job a WAV would refuse starts converting.
TEST(FlacJob, OutputPastFourGibIsNotRefused) {
  test::HeldTestModule module;
  ASSERT_TRUE(module.loaded());
  test::RaHeader header = Header(FormCase{"", OutputMode::ResampleForCD, false, 16, 1});
  header.bitRateValue = 60000;
  const uint32_t audioBytes = static_cast<uint32_t>(6.8 * 3600 * 1000);
  header.audioBytes = audioBytes;
  const std::string source = test::WriteFixture("long.ra", test::RaFile(header, test::RandomBytes(5 * kFrame, 3)));
  std::filesystem::resize_file(source, std::filesystem::file_size(source) + audioBytes);
  const std::string output = test::ScratchDir() + "/long.flac";
  test::FrontEndRecord record;
  test::SetJobFormat(OutputFormat::Flac, 0);
  test::SetJobMode(OutputMode::ResampleForCD);
  ASSERT_TRUE(test::StartJob(source.c_str(), output.c_str(), record, OutputSink::FileQuiet));
  test::RequestStop();  // no need to convert it all
  ASSERT_TRUE(test::WaitForJobEnd());
  EXPECT_NE(test::FrontEnd().jobResult.code, kErrOutputTooLarge);
  EXPECT_EQ(test::FrontEnd().jobResult.outcome, JobOutcome::Stopped);
  EXPECT_EQ(platform::OpenFileCount(), 0);
}

}  // namespace
}  // namespace tonvert
