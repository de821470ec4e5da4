/*
 * Draws a one-line progress display on standard error and redraws it in place. StartProgressBar
 * fixes the name and the start time, UpdateProgressBar redraws only when something visible may
 * have changed, and FinishProgressBar draws once more and ends the line. The ProgressBar carries
 * the last drawn position and second between calls.
 */
#include "cli/progress_bar.h"

#include "cli/message_lines.h"

#include <cstdio>

namespace tonvert::cli {
namespace {

constexpr int kBarWidth = 20;
constexpr size_t kNameWidth = 20;

// Minutes are padded only after an hour: 75 gives 1:15 and 3661 gives 1:01:01.
std::string Clock(long seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  }
  return text;
}

long ElapsedSeconds(const ProgressBar& bar) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - bar.start).count());
}

// The carriage return goes back to the line's start without a new line, so the next drawing
// overwrites this one.
void Draw(ProgressBar& bar, int position, long elapsed) {
  std::fprintf(stderr, "\r%s", ProgressLine(bar.name, position, elapsed).c_str());
  std::fflush(stderr);
  bar.drawnPosition = position;
  bar.drawnSecond = elapsed;
}

}  // namespace

ProgressBar StartProgressBar(const std::string& sourcePath) {
  ProgressBar bar;
  const size_t slash = sourcePath.rfind('/');
  bar.name = Printable(slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1));
  // A 25-character name keeps its first 17 characters plus three dots, 20 in all.
  if (bar.name.size() > kNameWidth) bar.name = bar.name.substr(0, kNameWidth - 3) + "...";
  bar.start = std::chrono::steady_clock::now();
  return bar;
}

std::string ProgressLine(const std::string& name, int position, long elapsedSeconds) {
  position = position < 0 ? 0 : position > 100 ? 100 : position;
  const int filled = position * kBarWidth / 100;
  // Assumes the rest goes at the average pace so far: 30 seconds at 25 percent give 30 * 75 / 25 =
  // 90, shown as 1:30. Position 0 is handled apart to avoid dividing by zero.
  const std::string left =
      position == 0 ? "--:--" : Clock(elapsedSeconds * (100 - position) / position);
  std::string line = name + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "%3d%%  %s elapsed  %s left", position, Clock(elapsedSeconds).c_str(),
                left.c_str());
  line += numbers;
  // Trailing blanks wipe what a longer line drawn before left behind.
  return line + "  ";
}

// Elapsed time is never -1, the initial drawnSecond, so the first call draws.
void UpdateProgressBar(ProgressBar& bar, int position) {
  const long elapsed = ElapsedSeconds(bar);
  if (position != bar.drawnPosition || elapsed != bar.drawnSecond) Draw(bar, position, elapsed);
}

void FinishProgressBar(ProgressBar& bar, int position) {
  Draw(bar, position, ElapsedSeconds(bar));
  std::fputc('\n', stderr);
}

}  // namespace tonvert::cli
