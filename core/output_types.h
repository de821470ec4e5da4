#pragma once
// The two small enumerations that a job's settings are made of.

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

inline bool WritesFile(OutputSink sink) { return sink != OutputSink::Playback; }

}  // namespace tonvert
