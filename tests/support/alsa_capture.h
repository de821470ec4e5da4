#pragma once
// A PCM that captures what is played: an ALSA configuration of this test's
// own, selected with ALSA_CONFIG_PATH (which replaces the global
// configuration, so it stands alone), defines the PCM "capture": the file
// plugin writing the raw samples to a file, over the null plugin.

#include <string>

namespace tonvert::test {

class AlsaCapture {
 public:
  static constexpr const char* kPcmName = "capture";

  // Writes the configuration and selects it for this process and the
  // commands it starts. Call before the first ALSA call of the process.
  // The file holds the raw samples, or with fileFormat "wav" a WAV header
  // that ALSA fills from the format the PCM was opened with, then the samples.
  explicit AlsaCapture(const char* fileFormat = "raw");

  const std::string& configPath() const { return configPath_; }
  const std::string& capturePath() const { return capturePath_; }
  // What reached the device so far; empty when nothing was opened.
  std::string Captured() const;

 private:
  std::string configPath_;
  std::string capturePath_;
};

}  // namespace tonvert::test
