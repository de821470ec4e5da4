#pragma once
// The progress bar of a job on standard error: the file name, the bar, the
// percentage, the time elapsed, an estimate of the time left and the speed
// (seconds of audio a second, "497x"), redrawn in place on one line (under
// 80 columns for jobs of less than an hour).

#include <chrono>
#include <string>

namespace tonvert::cli {

struct ProgressBar {
  std::string name;  // the source's file name, shortened to fit
  std::chrono::steady_clock::time_point start;
  double audioSeconds = 0;  // the source's length; 0 when not known (no speed shown)
  int drawnPosition = -1;
  long drawnSecond = -1;
};

ProgressBar StartProgressBar(const std::string& sourcePath, double audioSeconds = 0);

// Draws `position` (0 to 100) when it or the elapsed second changed.
void UpdateProgressBar(ProgressBar& bar, int position);

// Draws the bar where the job left it and ends its line.
void FinishProgressBar(ProgressBar& bar, int position);

// The line for `position` after `elapsedSeconds`; the time left and the
// speed are from the pace so far ("--:--" and "--x" before there is one).
std::string ProgressLine(const std::string& name, int position, double elapsedSeconds, double audioSeconds);

}  // namespace tonvert::cli
