/*
 * Converts the same source with one processor and with four, and compares how many threads were
 * created and which bytes were written. Convert puts a counting hook in place of pthread_create,
 * runs a ConversionJob to its end and takes the hook out again. The count is a global shared with
 * the hook, so conversions must run one after another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "audio/equalizer_entry.h"
#include "decoding/codec_binding.h"
#include "engine/conversion_job.h"
#include "platform/file.h"
#include "platform/syscalls.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

// Atomic because the hook runs on whichever thread creates another, not necessarily the test's.
std::atomic<int> g_threadsStarted{0};

// Counts the call, then forwards it to the real function, so the job gets working threads. The
// count goes up before the result is known, so a failed creation counts too.
int CountingPthreadCreate(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  g_threadsStarted.fetch_add(1);
  return platform::sys::Real<platform::sys::PthreadCreateFn>(platform::Syscall::PthreadCreate)(thread, attributes,
                                                                                               start, argument);
}

// A test-module source long enough for the FLAC encoder's stretches: 3000
// frames of 400 bytes.
std::string Source(const std::string& name, uint16_t sampleRate, uint16_t channels) {
  test::RaHeader header;
  header.codecName = "test";
  header.sampleRate = sampleRate;
  header.channels = channels;
  header.frameSize = 400;
  header.codedFrameSize = 400;
  return test::WriteFixture(name, test::RaFile(header, test::RandomBytes(3000 * 400, 3)));
}

struct Converted {
  int threads = 0;
  std::string bytes;
};

Converted Convert(JobRequest request) {
  // Reset for each run; otherwise the second count would include the first.
  g_threadsStarted = 0;
  // Must be in place before Start, or the first threads would go uncounted.
  platform::SetSyscall(platform::Syscall::PthreadCreate,
                       reinterpret_cast<platform::SyscallPointer>(&CountingPthreadCreate));
  ConversionJob job(request);
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(job.Start());
  const JobResult result = job.Wait();
  // Removed after Wait, when the job has ended, so that later tests create threads without being
  // counted.
  platform::SetSyscall(platform::Syscall::PthreadCreate, nullptr);
  EXPECT_EQ(result.outcome, JobOutcome::Succeeded);
  return {g_threadsStarted.load(), test::ReadWholeFile(request.destination)};
}

// A job keeps its threads within the processors it is given and starts the
// extra ones only where they pay; with one processor or four, every form
// writes the same bytes. The job's own thread and its routing or writing
// threads are there either way: at most three on one processor.
TEST(JobThreads, ExtraThreadsOnlyWithinTheShareAndWhereTheyPayTheBytesTheSame) {
  SetCodecFolder(test::CodecDir().c_str());
  EqualizerValues shaped;
  shaped.preamp = 60;
  shaped.band[Band1kHz] = 70;
  shaped.enabled = 1;
  const struct Case {
    const char* name;
    uint16_t sampleRate;
    uint16_t channels;
    OutputMode mode;
    bool equalizer;
    OutputFormat format;
    bool extraThreads;  // on four processors
  } cases[] = {
      {"cd+eq FLAC from 22050 Hz mono", 22050, 1, OutputMode::ResampleForCD, true, OutputFormat::Flac, true},
      {"cd WAV from 22050 Hz mono", 22050, 1, OutputMode::ResampleForCD, false, OutputFormat::Wav, true},
      {"original FLAC from 22050 Hz mono", 22050, 1, OutputMode::UseOriginal, false, OutputFormat::Flac, true},
      {"cd WAV from 48000 Hz stereo", 48000, 2, OutputMode::ResampleForCD, false, OutputFormat::Wav, false},
      {"stereo WAV from 22050 Hz mono", 22050, 1, OutputMode::MakeStereo, false, OutputFormat::Wav, false},
  };
  const std::string folder = test::ScratchDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobRequest request;
    request.source = Source("threads.ra", c.sampleRate, c.channels);
    request.sink = OutputSink::FileQuiet;
    request.mode = c.mode;
    request.format = c.format;
    if (c.equalizer) request.equalizer = shaped;
    // Between the two runs just the processor count and the destination change, so a difference in
    // the bytes comes from how the work was divided.
    request.processors = 1;
    request.destination = folder + "/one";
    const Converted one = Convert(request);
    request.processors = 4;
    request.destination = folder + "/four";
    const Converted four = Convert(request);
    EXPECT_LE(one.threads, 3);
    if (c.extraThreads) {
      EXPECT_GT(four.threads, one.threads);
    } else {
      // Equality, not an upper bound: four processors must not add a single thread where the work
      // does not pay for it.
      EXPECT_EQ(four.threads, one.threads);
    }
    // Keeps the comparison below from passing on two empty or very short files.
    EXPECT_GT(one.bytes.size(), 100000u);
    // A plain bool, so a mismatch does not print both files into the log.
    EXPECT_TRUE(one.bytes == four.bytes);
  }
  // Checked once after ten jobs, two for each of the five cases; a file left open by one of them
  // would show here.
  EXPECT_EQ(platform::OpenFileCount(), 0);
}

}  // namespace
}  // namespace tonvert
