// tonvert-cli play: one source file through the wave output device.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/job_runner.h"
#include "cli/message_lines.h"

namespace tonvert::cli {
namespace {

const CommandText kPlayText = {
    "play",
    "[OPTIONS] FILE",
    "Play the audio of a RealAudio file on the sound card.",
    "Decodes the RealAudio stream of FILE (a .ra or .rm file) with the codec module named in the file and plays it "
    "on an ALSA playback device. The audio goes to the device in buffers of a quarter of a second or more; the last "
    "part of the file that does not fill such a buffer is not played."
    "\n\n"
    "On a terminal, a progress bar on standard error shows the file name, the time elapsed, the time left and "
    "the speed (\"497x\": seconds of audio a second). "
    "Ctrl-C stops the job at its next group of frames; the buffers that already went to the device play to their "
    "end. A second Ctrl-C ends the program at once.",
    "tonvert-cli play song.ra\n"
    "tonvert-cli play --mode cd --device plughw:1 song.rm\n",
};

struct PlayOptions {
  JobOptions job;
  std::string device = "default";
  std::string source;
};

int Play(const Command& command, const PlayOptions& options) {
  const int status = ApplyJobOptions(command, options.job);
  // A negative status means carry on; zero or more ends the command here with that exit status,
  // before a job starts.
  if (status >= 0) return status;
  // The text brings its own newline, and --quiet leaves it empty. Both names come from the command
  // line, so both go through Printable before they are shown.
  const std::string started =
      options.job.quiet ? "" : "Playing " + Printable(options.source) + " on " + Printable(options.device) + "\n";
  // The destination is empty because the sink is the device, named in the third field. The source
  // path is passed on as typed: "-" gets none of the standard input handling that convert gives
  // it.
  return RunJob(options.job, JobEnds{options.source, "", options.device, ""}, OutputSink::Playback, started);
}

}  // namespace

void AddPlayCommand(Program& program) {
  // The parser writes into these options after this function has returned, and the handler reads
  // them later; its shared copy keeps them alive between the two.
  auto options = std::make_shared<PlayOptions>();
  CLI::App& command = AddCommand(program, kPlayText, [options](const Command& self) { return Play(self, *options); });
  command
      .add_option("-d,--device", options->device,
                  "The ALSA PCM to play on (default: \"default\"); 'tonvert-cli devices' lists them. It must take "
                  "the output's format as it is: sample rate, channels, 8 or 16 bits (the plughw: and default PCMs "
                  "convert).")
      ->type_name("PCM")
      ->check(NotEmpty());
  // Only the job options are added, without the format options of convert, as playback writes no
  // file.
  AddJobOptions(command, options->job);
  command.add_option("FILE", options->source, "The .ra or .rm file.")->required()->check(NotEmpty());
}

}  // namespace tonvert::cli
