// tonvert-cli devices: the playback devices that ALSA knows.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "platform/wave_out.h"

namespace tonvert::cli {
namespace {

const CommandText kDevicesText = {
    "devices",
    "",
    "List the playback devices that 'play --device' can name.",
    "Lists the playback devices (PCMs) that the ALSA configuration defines, one a line: the name to give to "
    "'tonvert-cli play --device', then ALSA's description of it.",
    "tonvert-cli devices\n",
};

// ALSA's descriptions may run over several lines; one line a device here.
std::string OneLine(const std::string& text) {
  std::string line;
  // Each newline becomes a comma and a space, so a description of "Card A" and "Front speakers" on
  // two lines prints as "Card A, Front speakers".
  for (char c : text) line += c == '\n' ? std::string(", ") : std::string(1, c);
  return line;
}

int ListDevices() {
  const std::vector<platform::PlaybackDevice> devices = platform::WaveOut().listDevices();
  // An empty list counts as a failure: the message goes to standard error and the status is 1, so
  // standard output stays empty for a script.
  if (devices.empty()) {
    std::fputs("tonvert-cli: ALSA knows no playback device\n", stderr);
    return 1;
  }
  for (const platform::PlaybackDevice& device : devices) {
    // Names are padded to 24 columns but not cut; a longer one pushes its description right.
    std::printf("%-24s %s\n", device.name.c_str(), OneLine(device.description).c_str());
  }
  return 0;
}

}  // namespace

void AddDevicesCommand(Program& program) {
  AddCommand(program, kDevicesText, [](const Command&) { return ListDevices(); });
}

}  // namespace tonvert::cli
