// Fuzz target: the whole conversion job on arbitrary bytes, in each of the
// three output forms, writing a WAV file. The job must end, leave nothing
// open, and leave either a complete WAV file or, when it failed, no file.
// The jobs run on their threads in this process, each waited for in turn.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "decoding/codec_binding.h"
#include "engine/conversion_job.h"
#include "engine/identify.h"
#include "platform/file.h"
#include "platform/library.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace {

void CheckWav(const std::string& path, bool succeeded) {
  const bool exists = access(path.c_str(), F_OK) == 0;
  if (exists != succeeded) __builtin_trap();  // a failed job leaves the destination as it was: absent
  if (!succeeded) return;
  const std::string wav = tonvert::test::ReadWholeFile(path);
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0) __builtin_trap();
  const uint32_t riff = tonvert::test::Le32At(wav, 4);
  const uint32_t data = tonvert::test::Le32At(wav, 40);
  if (riff != wav.size() - 8 || 44 + static_cast<uint64_t>(data) > wav.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tonvert;
  const std::string& source = fuzz::WriteInput(data, size);
  static const std::string output = "/tmp/tonvert-fuzz-" + std::to_string(getpid()) + ".wav";
  // The test modules live in the tests' own codec folder.
  static const bool codecFolderSet = (SetCodecFolder(tonvert::test::CodecDir().c_str()), true);
  (void)codecFolderSet;
  // A stream that claims a few hertz is resampled into 44100 times as many
  // samples: correct, but it only slows the search down.
  StreamInfo info;
  const bool slowToResample = IdentifySourceFile(source.c_str(), info) && info.sampleRate < 4000;
  for (OutputMode mode : {OutputMode::UseOriginal, OutputMode::MakeStereo, OutputMode::ResampleForCD}) {
    if (mode == OutputMode::ResampleForCD && slowToResample) continue;
    unlink(output.c_str());
    JobRequest request;
    request.source = source;
    request.destination = output;
    request.sink = OutputSink::FileQuiet;
    request.mode = mode;
    ConversionJob job(std::move(request));
    if (!job.Start()) __builtin_trap();
    const JobResult result = job.Wait();
    if (platform::OpenFileCount() != 0 || platform::LoadedLibraryCount() != 0) __builtin_trap();
    CheckWav(output, result.code == kNoError);
  }
  return 0;
}
