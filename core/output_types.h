#pragma once
// The small enumerations that a job's settings are made of.

namespace tonvert {

enum class OutputMode : int {
  UseOriginal = 0,
  MakeStereo = 1,
  ResampleForCD = 2,
};

enum class OutputSink : int {
  Playback = 0,        // play through the wave output device; no file
  FileWithNotice = 1,  // write a WAV file, then show "Conversion completed"
  FileQuiet = 2,       // write a WAV file, show nothing (batch)
};

// What a file sink writes: a RIFF WAVE file, or a FLAC file.
enum class OutputFormat : int {
  Wav = 0,
  Flac = 1,
};

// What a stopped job does with the new file it was writing: keep what was
// converted (one file, converted by hand: the message says how much), or
// discard it as a failed job does (a batch's file: a rerun that skips
// existing files would take the part for the whole). A file that was at the
// destination before the job is left as it was either way.
enum class StoppedOutput : int {
  Keep = 0,
  Discard = 1,
};

// FLAC's compression level when none is chosen (libFLAC's range is 0 to 8).
constexpr int kDefaultFlacCompressionLevel = 5;

inline bool WritesFile(OutputSink sink) { return sink != OutputSink::Playback; }

}  // namespace tonvert
