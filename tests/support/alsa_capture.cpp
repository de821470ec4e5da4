/*
 * Writes an ALSA configuration into a scratch folder, points the process at it through the
 * environment, and later reads back the file into which the file plugin put the samples.
 */
#include "tests/support/alsa_capture.h"

#include <cstdlib>

#include "tests/support/test_paths.h"

namespace tonvert::test {

AlsaCapture::AlsaCapture(const char* fileFormat) {
  const std::string dir = ScratchDir();
  configPath_ = dir + "/asound.conf";
  capturePath_ = dir + "/captured.raw";
  WriteWholeFile(configPath_, std::string("pcm.") + kPcmName +
                                  " {\n"
                                  "  type file\n"
                                  "  slave.pcm { type null }\n"
                                  "  file \"" +
                                  capturePath_ +
                                  "\"\n"
                                  "  format \"" +
                                  fileFormat +
                                  "\"\n"
                                  "}\n");
  // The last argument, 1, replaces a value already in the environment, so a setting inherited from
  // the shell cannot win.
  setenv("ALSA_CONFIG_PATH", configPath_.c_str(), 1);
}

std::string AlsaCapture::Captured() const { return ReadWholeFile(capturePath_); }

}  // namespace tonvert::test
