// tonvert-cli convert: one source file to a RIFF WAVE file.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/job_runner.h"
#include "engine/output_path.h"
#include "platform/file.h"

namespace tonvert::cli {
namespace {

const std::string kConvertHelp = std::string(
    "NAME\n"
    "    tonvert-cli convert - write the audio of a RealAudio file as a WAV file\n"
    "\n"
    "SYNOPSIS\n"
    "    tonvert-cli convert [--mode original|stereo|cd] [--eq \"TWELVE NUMBERS\"] [-o OUTPUT.wav] FILE\n"
    "\n"
    "DESCRIPTION\n"
    "    Decodes the RealAudio stream of FILE (a .ra or .rm file) with the codec module\n"
    "    named in the file and writes it as a RIFF WAVE file with PCM data and an INFO\n"
    "    list holding the title, author and copyright of the source.\n"
    "\n"
    "    Without -o the WAV file goes beside its source: the file name loses everything\n"
    "    from its first dot on and gains .wav, so music/a.b.ra becomes music/a.wav.\n"
    "    The source file itself is never replaced.\n"
    "\n"
    "    While the job runs, a progress bar is shown on standard error when it is a\n"
    "    terminal. Ctrl-C stops the job at its next group of frames: the WAV file then\n"
    "    keeps its header, with zero sizes, and the audio written so far. A second\n"
    "    Ctrl-C ends the program at once.\n"
    "\n"
    "OPTIONS\n")
    + kSharedOptionsHelp +
    std::string("    -o OUTPUT.wav\n"
    "        Write the WAV file to OUTPUT.wav (replaced when it exists).\n"
    "    -h, --help\n"
    "        Show this text.\n"
    "\n"
    "EXIT STATUS\n"
    "    0   the WAV file was written completely\n"
    "    1   the job failed or was stopped; the reason is on standard error\n"
    "    2   usage error\n"
    "\n"
    "EXAMPLES\n"
    "    tonvert-cli convert song.ra\n"
    "    tonvert-cli convert --mode cd --eq \"50 60 50 50 50 50 50 50 50 50 50 1\" -o out.wav song.rm\n");

}  // namespace

int RunConvertCommand(int argc, char** argv) {
  JobOptions options;
  std::string output;
  std::string source;
  const int status = ReadJobCommandLine(argc, argv, "convert", kConvertHelp.c_str(), {{"-o", &output}}, options, source);
  if (status >= 0) return status;
  if (output.empty()) output = BuildOutputPath(source, "");
  if (platform::SameFile(source.c_str(), output.c_str())) {
    std::fprintf(stderr, "tonvert-cli: %s: the WAV file would replace the source; choose another with -o\n",
                 source.c_str());
    return 1;
  }
  const int jobStatus = RunJob(options, source, output, OutputSink::FileWithNotice);
  if (jobStatus == 0) std::printf("Wrote %s\n", output.c_str());
  return jobStatus;
}

}  // namespace tonvert::cli
