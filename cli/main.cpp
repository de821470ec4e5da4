// tonvert-cli: the command-line front end of the engine.
#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace {

const char kUsage[] =
    "usage: tonvert-cli COMMAND [OPTIONS] FILE\n"
    "\n"
    "Turns RealAudio .ra and RealMedia .rm files into PCM.\n"
    "\n"
    "Commands:\n"
    "  info FILE      show what the file holds and the output options it offers\n"
    "  convert FILE   write the audio as a RIFF WAVE file (see 'tonvert-cli convert --help')\n"
    "  play FILE      play the audio on the sound card (see 'tonvert-cli play --help')\n"
    "  codecs         list the codec modules found and the codec each decodes\n"
    "\n"
    "Exit status: 0 on success, 1 when the file or the job fails (the message goes to\n"
    "standard error), 2 on a usage error.\n";

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"info", tonvert::cli::RunInfoCommand},
    {"convert", tonvert::cli::RunConvertCommand},
    {"play", tonvert::cli::RunPlayCommand},
    {"codecs", tonvert::cli::RunCodecsCommand},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "tonvert-cli: unknown command '%s'\n\n%s", argv[1], kUsage);
  return 2;
}
