// Jobs as objects: several run at once in one process, each writing what
// tonvert-cli writes for the same file; their observers hear a coalesced
// bar, the open output and one end; the equalizer handle reaches a running
// CD job at its next block.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "audio/equalizer_entry.h"
#include "decoding/codec_binding.h"
#include "engine/conversion_job.h"
#include "platform/file.h"
#include "tests/support/alsa_capture.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

// Quotes one shell word. The text must not contain a single quote itself, since that would end the
// word early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// A source for the test module `codec` ("test": ra32test.so, "noflavor":
// ra32noflavor.so): `frames` frames of 400 bytes.
std::string Source(const std::string& name, uint16_t sampleRate, uint16_t channels, size_t frames, bool realMedia,
                   uint32_t seed, const char* codec = "test") {
  // The two frame sizes are equal, and the audio is cut into pieces of the same 400 bytes, so the
  // three values have to change together.
  test::RaHeader header;
  header.codecName = codec;
  header.sampleRate = sampleRate;
  header.channels = channels;
  header.frameSize = 400;
  header.codedFrameSize = 400;
  const std::string audio = test::RandomBytes(frames * 400, seed);
  if (!realMedia) return test::WriteFixture(name, test::RaFile(header, audio));
  return test::WriteFixture(name, test::RmFile()
                                      .Rmf()
                                      .Prop()
                                      .Cont("Title", "Author", "(c) 1998")
                                      .AudioMdpr(0, header)
                                      .Data(test::FramesToPackets(0, audio, 400))
                                      .str());
}

// A module is one decoder per process: jobs with the same module take turns,
// so the cases are spread over two modules to run side by side.
struct JobCase {
  // Names the source file and, with .wav or .flac added, the outputs. Its own extension goes with
  // `realMedia`: .rm for true, .ra for false.
  const char* name;
  const char* codec;
  uint16_t sampleRate;
  uint16_t channels;
  bool realMedia;
  OutputMode mode;
  OutputFormat format;
  // Rows with 5 pass no level on the command line, so 5 has to stay equal to what tonvert-cli uses
  // by default.
  int compressionLevel;
  // Has to say the same as mode, format, compressionLevel and equalizer; if one side changes
  // alone, the two outputs no longer match. It goes to the shell unquoted, so it carries its own
  // quotes.
  const char* cliOptions;  // the same job on the command line
  bool equalizer;          // preamp 60, 1 kHz 70, on (--eq 'preamp=60 1k=70')
};

// Other tests take rows by index: 0 as the plain WAV job and 2 as the CD job without equalizer.
// New rows belong at the end. The modules alternate, four rows for each.
const JobCase kCases[] = {
    {"original.ra", "test", 8000, 1, false, OutputMode::UseOriginal, OutputFormat::Wav, 5, "", false},
    {"stereo.ra", "noflavor", 8000, 1, false, OutputMode::MakeStereo, OutputFormat::Wav, 5, "--mode stereo", false},
    {"cd.ra", "test", 22050, 1, false, OutputMode::ResampleForCD, OutputFormat::Wav, 5, "--mode cd", false},
    {"cd-stereo.rm", "noflavor", 11025, 2, true, OutputMode::ResampleForCD, OutputFormat::Flac, 5,
     "--mode cd --format flac", false},
    {"original.rm", "test", 8000, 1, true, OutputMode::UseOriginal, OutputFormat::Flac, 5, "--format flac", false},
    {"stereo-source.rm", "noflavor", 22050, 2, true, OutputMode::UseOriginal, OutputFormat::Wav, 5, "", false},
    {"cd-eq.ra", "test", 16000, 1, false, OutputMode::ResampleForCD, OutputFormat::Wav, 5,
     "--mode cd --eq 'preamp=60 1k=70'", true},
    {"stereo-fast.ra", "noflavor", 8000, 1, false, OutputMode::MakeStereo, OutputFormat::Flac, 0,
     "--mode stereo --format flac --compression-level 0", false},
};

// The same settings as `--eq 'preamp=60 1k=70'`; the bands not named there keep their defaults.
EqualizerValues Shaped() {
  EqualizerValues values;
  values.preamp = 60;
  values.band[Band1kHz] = 70;
  values.enabled = 1;
  return values;
}

// Codec, sample rate and channels are not passed on, because the source file carries them. This is
// why tests can combine a row with a source of quite another format.
JobRequest RequestFor(const JobCase& c, const std::string& source, const std::string& destination) {
  JobRequest request;
  request.source = source;
  request.destination = destination;
  request.sink = OutputSink::FileQuiet;
  request.mode = c.mode;
  request.format = c.format;
  request.compressionLevel = c.compressionLevel;
  // Otherwise the request keeps its default equalizer, just as the command line gets no --eq.
  if (c.equalizer) request.equalizer = Shaped();
  return request;
}

class ConcurrentJobsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCodecFolder(test::CodecDir().c_str()); }
};

TEST_F(ConcurrentJobsTest, EightJobsAtOnceWriteWhatTheCommandLineWrites) {
  const std::string folder = test::ScratchDir();
  std::vector<std::string> sources, outputs;
  std::vector<std::unique_ptr<ConversionJob>> jobs;
  uint32_t seed = 1;
  for (const JobCase& c : kCases) {
    // A different seed for each source gives each job its own audio, so output that strayed from
    // one job into another would show in the comparison.
    sources.push_back(Source(c.name, c.sampleRate, c.channels, 600, c.realMedia, seed++, c.codec));
    outputs.push_back(folder + "/" + c.name + (c.format == OutputFormat::Flac ? ".flac" : ".wav"));
    jobs.push_back(std::make_unique<ConversionJob>(RequestFor(c, sources.back(), outputs.back())));
  }
  // The jobs are built beforehand and started in one go, without waiting in between, so that their
  // runs overlap.
  for (auto& job : jobs) ASSERT_TRUE(job->Start());
  for (size_t i = 0; i < jobs.size(); ++i) {
    const JobResult result = jobs[i]->Wait();
    EXPECT_EQ(result.outcome, JobOutcome::Succeeded) << kCases[i].name;
    EXPECT_EQ(result.code, kNoError) << kCases[i].name;
  }
  // The jobs are destroyed first, so the count also covers files that a finished job object might
  // still hold.
  jobs.clear();
  EXPECT_EQ(platform::OpenFileCount(), 0);

  for (size_t i = 0; i < std::size(kCases); ++i) {
    const JobCase& c = kCases[i];
    const std::string cliOutput = folder + "/cli-" + c.name + (c.format == OutputFormat::Flac ? ".flac" : ".wav");
    // The input comes from /dev/null so that the command cannot wait for, or consume, the input of
    // the test run.
    ASSERT_EQ(test::RunCommand(Quote(test::BinDir() + "tonvert-cli") + " convert -q " + c.cliOptions + " -o " +
                               Quote(cliOutput) + " " + Quote(sources[i]) + " </dev/null"),
              0)
        << c.name;
    const std::string inProcess = test::ReadWholeFile(outputs[i]);
    // Guards the comparison below: two outputs with little more than a header would be equal and
    // prove nothing.
    EXPECT_GT(inProcess.size(), 1000u) << c.name;
    EXPECT_TRUE(inProcess == test::ReadWholeFile(cliOutput)) << c.name;
  }
}

// A job that plays runs beside those that convert: the device gets the
// samples that the WAV file of the same source holds.
TEST_F(ConcurrentJobsTest, AJobPlaysBesideJobsThatConvert) {
  test::AlsaCapture capture;  // before anything calls ALSA
  const std::string folder = test::ScratchDir();
  // The player and `copy` read this one source and share its module, so they take turns, while
  // `first` uses the other module and can decode beside either.
  const std::string played = Source("played.ra", 8000, 1, 400, false, 21, "noflavor");
  // The destination stays empty because the sink becomes the playback device two lines down.
  JobRequest playing = RequestFor(kCases[0], played, "");
  playing.sink = OutputSink::Playback;
  playing.playbackDevice = test::AlsaCapture::kPcmName;
  ConversionJob player(playing);
  ConversionJob first(RequestFor(kCases[2], Source("a.ra", 22050, 1, 400, false, 22), folder + "/a.wav"));
  ConversionJob copy(RequestFor(kCases[0], played, folder + "/played.wav"));
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(copy.Start());
  EXPECT_EQ(player.Wait().outcome, JobOutcome::Succeeded);
  EXPECT_EQ(first.Wait().outcome, JobOutcome::Succeeded);
  EXPECT_EQ(copy.Wait().outcome, JobOutcome::Succeeded);
  const std::string wav = test::ReadWholeFile(folder + "/played.wav");
  ASSERT_GT(wav.size(), 44u);
  // The samples start at byte 44 and their length stands at byte 40, so anything after the data
  // chunk stays out of the comparison.
  EXPECT_TRUE(capture.Captured() == wav.substr(44, test::Le32At(wav, 40)));
}

// A job whose module another job decodes with waits for its turn; a stop
// ends the wait, and the job leaves no file.
TEST_F(ConcurrentJobsTest, AStopEndsTheWaitForTheModulesTurn) {
  // The first job is parked inside its own progress observer, which blocks the job's thread while
  // it has the module. The second job then has to wait until it is stopped, and only after that is
  // the first let go.
  const std::string folder = test::ScratchDir();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  JobObservers holder;
  bool held = false;
  holder.progress = [&](int) {
    // Later positions pass straight through; a second set_value on the same promise would throw.
    if (held) return;
    held = true;
    holding.set_value();
    released.wait();  // the job keeps the module's turn meanwhile
  };
  ConversionJob first(RequestFor(kCases[0], Source("first.ra", 8000, 1, 50, false, 7), folder + "/first.wav"), holder);
  ASSERT_TRUE(first.Start());
  // Without this wait the second job could start first and get the module itself.
  holding.get_future().wait();

  std::promise<void> secondEnded;
  JobObservers waiter;
  waiter.ended = [&](const JobResult&) { secondEnded.set_value(); };
  ConversionJob second(RequestFor(kCases[0], Source("second.ra", 8000, 1, 50, false, 8), folder + "/second.wav"),
                       waiter);
  ASSERT_TRUE(second.Start());
  // Alone, it would be done in a moment; it waits as long as the first holds the turn.
  EXPECT_EQ(secondEnded.get_future().wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  second.RequestStop();
  // Returns while the first job is still parked, so it must be the stop that ended the wait, not a
  // free module.
  const JobResult stopped = second.Wait();
  EXPECT_EQ(stopped.outcome, JobOutcome::Stopped);
  EXPECT_FALSE(stopped.outputKept);
  EXPECT_FALSE(std::filesystem::exists(folder + "/second.wav"));

  // Has to come before the Wait below, which would otherwise hang on the parked observer.
  release.set_value();
  EXPECT_EQ(first.Wait().outcome, JobOutcome::Succeeded);
  EXPECT_EQ(platform::OpenFileCount(), 0);
}

// What the observers of one job heard, on the job's thread.
struct Heard {
  // Filled on the job's thread without a lock, so a test reads it after Wait has returned.
  std::vector<int> positions;
  // Stays -1 if the output did not open; 0 means it opened before the first position was heard.
  int openedBeforePosition = -1;  // how many positions came before the open
  int opened = 0;
  int ends = 0;
  int positionsAfterEnd = 0;
  JobResult ended;
};

// The observers keep a reference to `heard`, which therefore has to outlive the job; the tests
// declare it first.
JobObservers ObserversOf(Heard& heard) {
  JobObservers observers;
  observers.opened = [&heard](double) {
    ++heard.opened;
    heard.openedBeforePosition = static_cast<int>(heard.positions.size());
  };
  observers.progress = [&heard](int position) {
    heard.positions.push_back(position);
    if (heard.ends != 0) ++heard.positionsAfterEnd;
  };
  observers.ended = [&heard](const JobResult& result) {
    ++heard.ends;
    heard.ended = result;
  };
  return observers;
}

TEST_F(ConcurrentJobsTest, ObserversHearEachNewPositionTheOpenOutputAndOneEnd) {
  const std::string source = Source("long.ra", 8000, 1, 3000, false, 3);
  Heard heard;
  ConversionJob job(RequestFor(kCases[0], source, test::ScratchDir() + "/out.wav"), ObserversOf(heard));
  ASSERT_TRUE(job.Start());
  const JobResult result = job.Wait();
  ASSERT_EQ(result.outcome, JobOutcome::Succeeded);
  EXPECT_EQ(heard.opened, 1);
  EXPECT_EQ(heard.openedBeforePosition, 0);
  ASSERT_GE(heard.positions.size(), 2u);
  // Comparing neighbours shows that a position is not reported again while the bar stands still.
  for (size_t i = 1; i < heard.positions.size(); ++i) EXPECT_NE(heard.positions[i], heard.positions[i - 1]) << i;
  for (int position : heard.positions) EXPECT_TRUE(position >= 0 && position <= 100) << position;
  EXPECT_EQ(heard.positions.back(), 100);
  // 0 to 100 makes 101 values, so a bar that kept jumping back and forth would exceed this even if
  // its neighbours differed.
  EXPECT_LE(heard.positions.size(), 101u);
  EXPECT_EQ(heard.ends, 1);
  EXPECT_EQ(heard.positionsAfterEnd, 0);
  EXPECT_EQ(heard.ended.dataBytes, result.dataBytes);
}

TEST_F(ConcurrentJobsTest, AJobThatFailsBeforeItsOutputNeverSaysItOpened) {
  Heard heard;
  // The length is given because the literal contains zero bytes, at the first of which the string
  // would otherwise end. The .ra name does not help: the content decides.
  ConversionJob job(RequestFor(kCases[0], test::WriteFixture("riff.ra", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)),
                               test::ScratchDir() + "/out.wav"),
                    ObserversOf(heard));
  ASSERT_TRUE(job.Start());
  EXPECT_EQ(job.Wait().code, kErrNotRealAudio);
  EXPECT_EQ(heard.opened, 0);
  // A failure is announced through `ended` too, once and with the code that Wait returns.
  EXPECT_EQ(heard.ends, 1);
  EXPECT_EQ(heard.ended.code, kErrNotRealAudio);
}

// The data chunk of a CD job on `source`; `atHalf` runs in the observer that
// hears the bar reach 50.
std::string CdData(const std::string& source, const std::string& name, const EqualizerValues& start,
                   const EqualizerValues* atHalf) {
  const std::string output = test::ScratchDir() + "/" + name + ".wav";
  JobRequest request = RequestFor(kCases[2], source, output);
  request.equalizer = start;
  // The observer has to exist before the job it acts on, so it reaches the job through this
  // pointer, which is set before Start lets the observer run.
  ConversionJob* running = nullptr;
  JobObservers observers;
  bool changed = false;
  observers.progress = [&](int position) {
    // The bar can jump past 50, so the first position at or above it triggers the change, and
    // `changed` keeps it to one.
    if (atHalf == nullptr || changed || position < 50) return;
    changed = true;
    running->SetEqualizer(*atHalf);
  };
  ConversionJob job(std::move(request), std::move(observers));
  running = &job;
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(job.Start());
  EXPECT_EQ(job.Wait().outcome, JobOutcome::Succeeded);
  const std::string wav = test::ReadWholeFile(output);
  return wav.size() < 44 ? "" : wav.substr(44, test::Le32At(wav, 40));
}

// Rounds the quarter down to whole 4-byte frames: 1000 bytes give quarters of 248, so number 3
// covers bytes 744 to 991 and the last 8 are left out.
std::string Quarter(const std::string& data, int which) {
  const size_t quarter = data.size() / 4 / 4 * 4;
  return data.substr(quarter * which, quarter);
}

// The change comes at about half, so the first quarter must match a run with the starting values
// throughout and the last quarter one with the new values. The middle quarters go unchecked,
// because the switch falls there.
TEST_F(ConcurrentJobsTest, AnEqualizerChangeReachesARunningCdJobAtItsNextBlock) {
  const std::string source = Source("eq.ra", 22050, 1, 1500, false, 5);
  EqualizerValues quiet;
  quiet.preamp = 0;
  quiet.enabled = 1;
  const EqualizerValues off;
  const std::string plain = CdData(source, "plain", off, nullptr);
  const std::string quietAll = CdData(source, "quiet", quiet, nullptr);
  // If both settings sounded alike, the comparisons below would pass without any change having
  // reached the job.
  ASSERT_FALSE(Quarter(plain, 3) == Quarter(quietAll, 3));
  const std::string turnedOn = CdData(source, "on", off, &quiet);
  // Quarters are cut by size, so they line up only between outputs of equal length.
  ASSERT_EQ(turnedOn.size(), plain.size());
  EXPECT_TRUE(Quarter(turnedOn, 0) == Quarter(plain, 0));
  EXPECT_TRUE(Quarter(turnedOn, 3) == Quarter(quietAll, 3));
  // The other direction: by the last quarter nothing of the quiet setting may linger in the
  // samples.
  const std::string turnedOff = CdData(source, "off", quiet, &off);
  EXPECT_TRUE(Quarter(turnedOff, 0) == Quarter(quietAll, 0));
  EXPECT_TRUE(Quarter(turnedOff, 3) == Quarter(plain, 3));
}

}  // namespace
}  // namespace tonvert
