// Walks an injected failure across whole jobs: for every kind of platform
// operation, the n-th call fails, for every n that a job makes, in every
// output form. After each run the job must have ended with the code that the
// failure point dictates (or, for a failure that costs nothing, with a
// complete file equal to the undisturbed one), closed both files and the
// device, released the codec once, cleared busy, and left the destination
// either complete or exactly as it was before the job: the WAV it held,
// byte for byte, and nothing beside it. FLAC files are walked as WAV files are. Playback runs on an ALSA PCM of the
// test's own that captures what it plays.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/conversion_job.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/wave_out.h"
#include "tests/support/alsa_capture.h"
#include "tests/support/fault_injection.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/flac_decode.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using platform::FaultKind;

struct Source {
  const char* name;
  std::string bytes;
};

test::RaHeader Header(uint16_t factor, uint16_t frame) {
  test::RaHeader h;
  h.codecName = "test";
  h.interleaveFactor = factor;
  h.frameSize = frame;
  h.sampleRate = 8000;
  h.title = "title";
  h.author = "author";
  h.copyright = "c";
  return h;
}

std::vector<Source> Sources() {
  const test::RaHeader plain = Header(1, 100);
  const test::RaHeader grouped = Header(12, 228);
  return {
      {"plain.ra", test::RaFile(plain, test::RandomBytes(5 * 100, 1))},
      {"grouped.ra", test::RaFile(grouped, test::RandomBytes(2 * 12 * 228, 2))},
      {"plain.rm", test::RmFile()
                       .Rmf()
                       .Cont("t", "a", "c")
                       .AudioMdpr(0, plain)
                       .Data(test::FramesToPackets(0, test::RandomBytes(5 * 100, 3), 100))
                       .str()},
      {"grouped.rm", test::RmFile()
                         .Rmf()
                         .AudioMdpr(1, grouped)
                         .Data(test::FramesToPackets(1, test::RandomBytes(2 * 12 * 228, 4), 228, 12))
                         .str()},
  };
}

// A WAV file as a complete job leaves it: the sizes patched and consistent.
bool IsCompleteWav(const std::string& wav) {
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0) return false;
  const uint32_t riff = test::Le32At(wav, 4);
  const uint32_t data = test::Le32At(wav, 40);
  const size_t list = 44 + data + (data & 1);
  if (riff != wav.size() - 8 || list + 12 > wav.size()) return false;
  return wav.compare(list, 4, "LIST") == 0 && test::Le32At(wav, list + 4) == wav.size() - list - 8 &&
         wav.compare(list + 8, 4, "INFO") == 0;
}

// A FLAC file as a complete job leaves it: it decodes, its MD5 set and matching.
bool IsCompleteFlac(const std::string& flac) {
  const test::DecodedFlac decoded = test::DecodeFlac(flac);
  return decoded.ok && decoded.md5Set && decoded.totalSamples != 0;
}

// What the destination holds before each job: a WAV that must survive.
const std::string kPreviousWav = std::string("RIFF\x0c\0\0\0WAVEkeep me!", 20);

const char* KindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Read: return "read";
    case FaultKind::Write: return "write";
    case FaultKind::Seek: return "seek";
    case FaultKind::LibraryLoad: return "library load";
    case FaultKind::SymbolLookup: return "symbol lookup";
    case FaultKind::ThreadStart: return "thread start";
    case FaultKind::Close: return "close";
    case FaultKind::Rename: return "rename";
    case FaultKind::FolderSync: return "folder sync";
    default: return "device";
  }
}

// The codes a failure of this kind may end a job with.
bool CodeFits(FaultKind kind, ErrorCode code) {
  switch (kind) {
    case FaultKind::Read: return code == kErrReadFile;
    case FaultKind::Write:
    case FaultKind::Close:
    case FaultKind::Rename:
    case FaultKind::FolderSync: return code == kErrWriteFile;
    case FaultKind::Seek: return code == kErrReadFile || code == kErrWriteFile;
    case FaultKind::LibraryLoad:
    case FaultKind::SymbolLookup: return code == kErrNoCodec;
    case FaultKind::ThreadStart: return code == kErrStartThread;
    default: return code == kErrOpenDevice || code == kErrPlaySound;
  }
}

struct Walk {
  OutputMode mode;
  OutputSink sink;
  // The destination does not exist before the job, which may not replace
  // one: its last step is the no-replace rename.
  bool newDestination = false;
  OutputFormat format = OutputFormat::Wav;
};

// "CdFileNew": the name of the case, and what the test's output prints for it.
std::string Describe(const Walk& walk) {
  const char* modes[] = {"Original", "Stereo", "Cd"};
  return std::string(modes[static_cast<int>(walk.mode)]) + (walk.sink == OutputSink::Playback ? "Playback" : "File") +
         (walk.format == OutputFormat::Flac ? "Flac" : "") + (walk.newDestination ? "New" : "");
}

void PrintTo(const Walk& walk, std::ostream* out) { *out << Describe(walk); }

class FaultWalk : public ::testing::TestWithParam<Walk> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module_.loaded());
    test::FrontEnd().playbackDevice = test::AlsaCapture::kPcmName;
  }
  test::AlsaCapture capture_;  // before anything calls ALSA
  test::HeldTestModule module_;
};

TEST_P(FaultWalk, EveryFailurePointEndsTheJobCleanly) {
  const OutputMode mode = GetParam().mode;
  const OutputSink sink = GetParam().sink;
  const bool playback = sink == OutputSink::Playback;
  const std::string dir = test::ScratchDir();
  const std::string outputDir = test::ScratchDir();
  std::vector<FaultKind> kinds = {FaultKind::Read,        FaultKind::Write,        FaultKind::Seek,
                                  FaultKind::LibraryLoad, FaultKind::SymbolLookup, FaultKind::ThreadStart,
                                  FaultKind::Close,       FaultKind::Rename,       FaultKind::FolderSync};
  const bool fresh = GetParam().newDestination;
  const bool flac = GetParam().format == OutputFormat::Flac;
  const std::string outputName = flac ? "out.flac" : "out.wav";
  test::SetJobFormat(GetParam().format, kDefaultFlacCompressionLevel);
  const ExistingOutput existing = fresh ? ExistingOutput::Keep : ExistingOutput::Replace;
  const std::string previous = fresh ? std::string() : kPreviousWav;
  const std::vector<std::string> entriesBefore =
      fresh ? std::vector<std::string>{} : std::vector<std::string>{outputName};
  if (playback) kinds.push_back(FaultKind::Device);
  int failurePoints = 0;
  for (const Source& source : Sources()) {
    const std::string input = dir + "/" + source.name;
    test::WriteWholeFile(input, source.bytes);
    const std::string output = outputDir + "/" + outputName;

    // An undisturbed run, counting the calls of every kind.
    test::FrontEndRecord reference;
    test::FrontEnd().lastError = kNoError;
    platform::ArmFault(FaultKind::Read, 0);
    std::remove(output.c_str());
    ASSERT_TRUE(test::RunJob(input, output, sink, mode, reference, existing)) << source.name;
    uint64_t calls[static_cast<int>(FaultKind::Count_)];
    for (FaultKind kind : kinds) calls[static_cast<int>(kind)] = platform::FaultCallCount(kind);
    platform::DisarmFaults();
    ASSERT_EQ(test::FrontEnd().lastError, kNoError) << source.name;
    const std::string complete = playback ? capture_.Captured() : test::ReadWholeFile(output);
    ASSERT_TRUE(playback || (flac ? IsCompleteFlac(complete) : IsCompleteWav(complete))) << source.name;

    for (FaultKind kind : kinds) {
      for (uint64_t n = 1; n <= calls[static_cast<int>(kind)]; ++n) {
        SCOPED_TRACE(std::string(source.name) + ": " + KindName(kind) + " call " + std::to_string(n));
        ++failurePoints;
        std::remove(output.c_str());
        if (!fresh) test::WriteWholeFile(output, kPreviousWav);
        test::FrontEnd().lastError = kNoError;
        const int librariesBefore = platform::LoadedLibraryCount();
        const TestModuleCounts before = module_.Counts();
        test::FrontEndRecord record;
        platform::ArmFault(kind, n);
        const bool started = test::RunJob(input, output, sink, mode, record, existing);
        platform::DisarmFaults();
        const ErrorCode code = test::FrontEnd().lastError;

        EXPECT_FALSE(test::FrontEnd().busy);
        EXPECT_EQ(platform::AlsaOpenDeviceCount(), 0);
        EXPECT_EQ(platform::OpenFileCount(), 0);
        EXPECT_EQ(platform::LoadedLibraryCount(), librariesBefore);
        const TestModuleCounts after = module_.Counts();
        EXPECT_EQ(after.initDecoder - before.initDecoder, after.freeDecoder - before.freeDecoder);
        // A folder flush that fails after the rename: the complete file is
        // in place, but the job says that it may not survive a crash.
        const bool renamed = kind == FaultKind::FolderSync && code != kNoError;
        if (!playback) {
          const bool inPlace = renamed || (started && code == kNoError);
          EXPECT_EQ(test::FolderEntries(outputDir), inPlace ? std::vector<std::string>{outputName} : entriesBefore);
        }
        if (!started) {
          EXPECT_TRUE(CodeFits(kind, code)) << code;
          EXPECT_TRUE(playback || fresh || test::ReadWholeFile(output) == kPreviousWav);
          continue;
        }
        if (code != kNoError) {
          EXPECT_TRUE(CodeFits(kind, code)) << code;
          EXPECT_EQ(record.positions.empty() ? 0 : record.positions.back(), 0);
        }
        if (playback) {
          // Whatever reached the device is where the undisturbed run began.
          const std::string played = capture_.Captured();
          EXPECT_TRUE(code != kNoError ? complete.compare(0, played.size(), played) == 0 : played == complete)
              << played.size() << " of " << complete.size();
          continue;
        }
        const std::string wav = fresh && code != kNoError && !renamed ? std::string() : test::ReadWholeFile(output);
        if (renamed) {
          EXPECT_TRUE(wav == complete);
        } else if (code == kNoError) {
          // Only a failure that costs nothing may end in success, with the
          // same file as the undisturbed run.
          EXPECT_TRUE(wav == complete) << "a complete-looking run wrote " << wav.size() << " bytes, not "
                                       << complete.size();
        } else {
          EXPECT_TRUE(wav == previous) << "a failed job left " << wav.size() << " bytes";
        }
      }
    }
  }
  RecordProperty("failurePoints", failurePoints);
  std::printf("walked %d failure points\n", failurePoints);
}

std::string WalkName(const ::testing::TestParamInfo<Walk>& info) { return Describe(info.param); }

INSTANTIATE_TEST_SUITE_P(
    FormsAndSinks, FaultWalk,
    ::testing::Values(Walk{OutputMode::UseOriginal, OutputSink::FileQuiet},
                      Walk{OutputMode::MakeStereo, OutputSink::FileQuiet},
                      Walk{OutputMode::ResampleForCD, OutputSink::FileQuiet},
                      Walk{OutputMode::UseOriginal, OutputSink::FileQuiet, true},
                      Walk{OutputMode::ResampleForCD, OutputSink::FileQuiet, true},
                      Walk{OutputMode::UseOriginal, OutputSink::FileQuiet, false, OutputFormat::Flac},
                      Walk{OutputMode::ResampleForCD, OutputSink::FileQuiet, false, OutputFormat::Flac},
                      Walk{OutputMode::MakeStereo, OutputSink::FileQuiet, true, OutputFormat::Flac},
                      Walk{OutputMode::ResampleForCD, OutputSink::FileQuiet, true, OutputFormat::Flac},
                      Walk{OutputMode::UseOriginal, OutputSink::Playback},
                      Walk{OutputMode::MakeStereo, OutputSink::Playback},
                      Walk{OutputMode::ResampleForCD, OutputSink::Playback}),
    WalkName);

}  // namespace
}  // namespace tonvert
