/*
 * Runs one block reader on bytes written to a scratch file and gathers what came out. The bytes
 * are parsed by their signature, the codec is bound, and the reader feeds either a file sink or a
 * discarding playback sink while a progress callback records positions and may ask for a stop.
 * Once both files are closed, the output and the codec's log are read back. The log gives the
 * input length of each Decode call, and those lengths are what allow the output to be cut into
 * frames again.
 */
#include "tests/decoding/reader_harness.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/error_code.h"
#include "decoding/codec_binding.h"
#include "decoding/realaudio_reader.h"
#include "decoding/realmedia_reader.h"
#include "formats/field_reader.h"
#include "formats/realaudio_header.h"
#include "formats/realmedia.h"
#include "platform/file.h"
#include "platform/library.h"
#include "sinks/pcm_format.h"
#include "sinks/playback.h"
#include "tests/support/fault_injection.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/pcm_file_sink.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {
namespace {

struct ProgressSpy {
  ReaderRun* run;
  int stopAt;
  std::atomic<bool> stopRequested{false};
};

void RecordProgress(void* context, int position) {
  auto* spy = static_cast<ProgressSpy*>(context);
  spy->run->progress.push_back(position);
  // The position is stored first, so the size is the 1-based number of this call; a stopAt of 0
  // therefore matches no call.
  if (static_cast<int>(spy->run->progress.size()) == spy->stopAt) spy->stopRequested = true;
}

// The stream's own format, for a playback run on the device that discards
// what it is given.
ErrorCode OpenDiscardingPlayback(PlaybackSink& playback, const StreamInfo& info) {
  // Bytes per sample frame: 16-bit stereo gives 2 × 16 / 8 = 4, and at 22050 Hz 88200 bytes per
  // second, a product that needs more than 16 bits.
  const uint16_t align = static_cast<uint16_t>(info.channels * info.bitsPerSample / 8);
  return playback.Open(
      PcmFormat{1, info.channels, info.sampleRate, uint32_t{info.sampleRate} * align, align, info.bitsPerSample},
      "null");
}

bool Parse(platform::File* file, StreamInfo& info, SourceDamage& damage) {
  uint32_t signature = 0;
  if (ReadLE32(file, signature) != kNoError) return false;
  if (signature == kSignatureRealAudio) return ParseRealAudioHeader(file, info, true) == kNoError;
  if (signature == kSignatureRealMedia) return ParseRealMedia(file, info, &damage).Done();
  return false;
}

std::vector<uint32_t> DecodeLengthsFromLog(const std::string& logPath) {
  std::vector<uint32_t> lengths;
  std::ifstream log(logPath);
  std::string word;
  // Words other than "Decode" are skipped, and the word after it is taken as the length. A log
  // that was not written gives an empty list, which reads as no Decode calls.
  while (log >> word) {
    if (word == "Decode") {
      uint32_t length = 0;
      log >> length;
      lengths.push_back(length);
    }
  }
  return lengths;
}

}  // namespace

std::string InputOfFrame(const std::string& output, const std::vector<uint32_t>& lengths, size_t index) {
  size_t start = 0;
  // Each input byte became two output bytes, so with frames of 20 bytes frame 2 starts at 2 × (20
  // + 20) = 80. The loop below takes every second byte and stops at the end of the output, so a
  // short or empty output gives a short or empty frame.
  for (size_t k = 0; k < index; ++k) start += 2 * size_t{lengths[k]};
  std::string input;
  for (size_t j = 0; j < lengths[index] && start + 2 * j < output.size(); ++j) input += output[start + 2 * j];
  return input;
}

RaHeader Layout(uint16_t factor, uint16_t frameSize) {
  RaHeader h;
  h.interleaveFactor = factor;
  h.frameSize = frameSize;
  return h;
}

std::string SixColumnFrame(const std::string& group, int i) {
  std::string frame;
  // Odd frames come from stored frames 6 to 11, even ones from 0 to 5. Frame 7 starts at 6 × 228 +
  // 3 × 38 = 1482 and takes six slices, each 228 bytes after the last. The group must be a full
  // 2736 bytes, as substr throws when a slice starts beyond the end.
  const int firstStored = (i % 2) * 6;
  for (int stored = firstStored; stored < firstStored + 6; ++stored)
    frame += group.substr(stored * 228 + (i / 2) * 38, 38);
  return frame;
}

ReaderRun RunReader(const std::string& fileBytes, const ReaderOptions& options) {
  ReaderRun run;
  const std::string folder = ScratchDir();
  const std::string sourcePath = folder + "/source";
  const std::string outputPath = folder + "/out.pcm";
  const std::string logPath = folder + "/codec.log";
  WriteWholeFile(sourcePath, fileBytes);
  // Set before the module is bound, and overwriting the path left by an earlier run.
  setenv("TONVERT_TEST_CODEC_LOG", logPath.c_str(), 1);

  platform::File* input = platform::FileOpenRead(sourcePath.c_str());
  platform::File* output = platform::FileCreate(outputPath.c_str());
  StreamInfo info{};
  run.parsed = input != nullptr && output != nullptr && Parse(input, info, run.parseDamage);
  SetCodecFolder(CodecDir().c_str());
  BoundCodec codec;
  if (run.parsed && BindCodec(info, codec).code == kNoError) {
    ProgressSpy spy{&run, options.stopAtProgressCall};
    ProgressControl progress{&spy, RecordProgress};
    PcmFileSink file(output, true);
    PlaybackSink playback;
    PcmSink& sink = options.sink == OutputSink::Playback ? static_cast<PcmSink&>(playback) : file;
    const DecodeTarget target{sink, &progress, &spy.stopRequested};
    // Armed after parsing and binding, so that their reads do not count towards the n-th.
    if (options.failSourceReadAt != 0) platform::ArmFault(platform::FaultKind::Read, options.failSourceReadAt);
    // The lambda lets each early return reach the same cleanup below. Finish runs and run.total is
    // set only when the reader got to its end; a failed Open or Finish also shows up as
    // endedEarly.
    const Outcome outcome = [&]() -> Outcome {
      if (options.sink == OutputSink::Playback) {
        if (const ErrorCode code = OpenDiscardingPlayback(playback, info)) return code;
      }
      uint64_t total = 0;
      const Outcome read = info.signature == kSignatureRealAudio
                               ? DecodeRealAudio(input, info, codec, target, run.damage, total)
                               : DecodeRealMedia(input, info, codec, target, run.damage, total);
      if (!read.Done()) return read;
      run.total = total;
      return sink.Finish(StreamEnd::Whole);
    }();
    if (!outcome.Done()) {
      run.endedEarly = true;
      run.endCode = outcome.code;
      run.stopped = outcome.stopped;
    }
    platform::DisarmFaults();
    if (options.sink == OutputSink::Playback) playback.Close();
    ReleaseCodec(codec);
  } else {
    // A codec that does not bind clears parsed too, so a test that asserts parsed covers both
    // steps.
    run.parsed = false;
  }
  // Closed before the output is read back, so that no bytes still held in a buffer are missing
  // from it.
  platform::FileClose(input);
  platform::FileClose(output);
  run.info = info;
  run.output = ReadWholeFile(outputPath);
  run.decodeLengths = DecodeLengthsFromLog(logPath);
  for (size_t k = 0; k < run.decodeLengths.size(); ++k)
    run.frames.push_back(InputOfFrame(run.output, run.decodeLengths, k));
  return run;
}

}  // namespace tonvert::test
