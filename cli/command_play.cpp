// tonvert-cli play: one source file through the wave output device.
#include <string>

#include "cli/commands.h"
#include "cli/job_runner.h"
#include "core/conversion_state.h"

namespace tonvert::cli {
namespace {

const std::string kPlayHelp = std::string(
    "NAME\n"
    "    tonvert-cli play - play the audio of a RealAudio file on the sound card\n"
    "\n"
    "SYNOPSIS\n"
    "    tonvert-cli play [--mode original|stereo|cd] [--eq \"TWELVE NUMBERS\"] [--device PCM] FILE\n"
    "\n"
    "DESCRIPTION\n"
    "    Decodes the RealAudio stream of FILE (a .ra or .rm file) with the codec module\n"
    "    named in the file and plays it. The audio goes to the device in buffers of a\n"
    "    quarter of a second or more; the last part of the file that does not fill such\n"
    "    a buffer is not played.\n"
    "\n"
    "    While the job runs, a progress bar is shown on standard error when it is a\n"
    "    terminal. Ctrl-C stops the job at its next group of frames; the buffers that\n"
    "    already went to the device play to their end. A second Ctrl-C ends the program\n"
    "    at once.\n"
    "\n"
    "OPTIONS\n")
    + kSharedOptionsHelp +
    std::string("    --device PCM\n"
    "        The ALSA PCM to play on (default: \"default\"). It must take the output's\n"
    "        format as it is: sample rate, channels, 8 or 16 bits.\n"
    "    -h, --help\n"
    "        Show this text.\n"
    "\n"
    "EXIT STATUS\n"
    "    0   the file was played to its end\n"
    "    1   the job failed or was stopped; the reason is on standard error\n"
    "    2   usage error\n"
    "\n"
    "EXAMPLES\n"
    "    tonvert-cli play song.ra\n"
    "    tonvert-cli play --mode cd --device plughw:1 song.rm\n");

}  // namespace

int RunPlayCommand(int argc, char** argv) {
  JobOptions options;
  std::string device = "default";
  std::string source;
  const int status = ReadJobCommandLine(argc, argv, "play", kPlayHelp.c_str(), {{"--device", &device}}, options, source);
  if (status >= 0) return status;
  State().playbackDevice = device;
  return RunJob(options, source, "", OutputSink::Playback);
}

}  // namespace tonvert::cli
