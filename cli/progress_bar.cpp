/*
 * Keeps a one-line progress display on standard error, redrawn in place. StartProgressBar fixes
 * the shown name and the start time; UpdateProgressBar measures the elapsed time and goes on to
 * Draw only when the position or the whole second differs from the last drawing; FinishProgressBar
 * draws regardless and ends the line. ProgressLine builds the text from its arguments alone,
 * without reading the clock.
 */
#include "cli/progress_bar.h"

#include "cli/message_lines.h"

#include <cstdio>

namespace tonvert::cli {
namespace {

constexpr int kBarWidth = 20;
constexpr size_t kNameWidth = 16;

std::string Clock(long seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  }
  return text;
}

double ElapsedSeconds(const ProgressBar& bar) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - bar.start).count();
}

// No newline is written, so the next carriage return overwrites this line. The raw position and
// whole second are recorded for UpdateProgressBar to compare with.
void Draw(ProgressBar& bar, int position, double elapsed) {
  std::fprintf(stderr, "\r%s", ProgressLine(bar.name, position, elapsed, bar.audioSeconds).c_str());
  std::fflush(stderr);
  bar.drawnPosition = position;
  bar.drawnSecond = static_cast<long>(elapsed);
}

// Seconds of audio converted a second: "497x", "2.5x" below 10.
std::string Speed(int position, double elapsedSeconds, double audioSeconds) {
  // Below a tenth of a second the pace is mostly the start's.
  if (position == 0 || audioSeconds <= 0 || elapsedSeconds < 0.1) return "--x";
  // With 3600 seconds of audio at 25% after 30 seconds, 900 / 30 is shown as "30x".
  const double speed = audioSeconds * position / 100 / elapsedSeconds;
  char text[32];
  std::snprintf(text, sizeof text, speed < 10 ? "%.1fx" : "%.0fx", speed);
  return text;
}

}  // namespace

ProgressBar StartProgressBar(const std::string& sourcePath, double audioSeconds) {
  ProgressBar bar;
  const size_t slash = sourcePath.rfind('/');
  bar.name = Printable(slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1));
  // A name of 17 bytes or more keeps its first 13 and gains three dots, 16 in all.
  if (bar.name.size() > kNameWidth) bar.name = bar.name.substr(0, kNameWidth - 3) + "...";
  bar.audioSeconds = audioSeconds;
  bar.start = std::chrono::steady_clock::now();
  return bar;
}

std::string ProgressLine(const std::string& name, int position, double elapsedSeconds, double audioSeconds) {
  position = position < 0 ? 0 : position > 100 ? 100 : position;
  const int filled = position * kBarWidth / 100;
  const long elapsed = static_cast<long>(elapsedSeconds);
  // Assumes the pace so far holds: 30 seconds at 25% leave 30 * 75 / 25 = 90, shown as "1:30".
  // Position 0 is kept out because it would divide by zero.
  const std::string left = position == 0 ? "--:--" : Clock(elapsed * (100 - position) / position);
  std::string line = name + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "%3d%%  %s elapsed  %s left  %s", position, Clock(elapsed).c_str(),
                left.c_str(), Speed(position, elapsedSeconds, audioSeconds).c_str());
  line += numbers;
  // Trailing blanks wipe what a longer line drawn before left behind.
  return line + "  ";
}

void UpdateProgressBar(ProgressBar& bar, int position) {
  const double elapsed = ElapsedSeconds(bar);
  // drawnPosition starts at -1, so the first call draws even at position 0.
  if (position != bar.drawnPosition || static_cast<long>(elapsed) != bar.drawnSecond) Draw(bar, position, elapsed);
}

void FinishProgressBar(ProgressBar& bar, int position) {
  Draw(bar, position, ElapsedSeconds(bar));
  std::fputc('\n', stderr);
}

}  // namespace tonvert::cli
