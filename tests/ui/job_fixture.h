#pragma once
// The dialog running real jobs: sources decoded by the test codec module, a
// capturing ALSA device for Play, the pickers and boxes answered by script.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QProgressBar>

#include "tests/support/alsa_capture.h"
#include "tests/ui/dialog_driver.h"
#include "ui/converter_dlg.h"

namespace tonvert::test {

// 16-bit mono at 8000 Hz for ra32test.so: each 20-byte frame decodes to 40
// bytes, so `frames` frames last frames / 400 seconds.
constexpr size_t kTestFrameBytes = 20;
std::string RaSource(size_t frames, uint16_t channels = 1, uint16_t sampleRate = 8000);
std::string RmSource(size_t frames);
// A .ra file that announces twice the audio it holds: its job succeeds with
// RaSourceOutput(frames) and reports the source as damaged.
std::string RaSourceCutShort(size_t frames);
// The test module's output for RaSource(frames) in its own format.
std::string RaSourceOutput(size_t frames);

// The data chunk of a WAV file with the 44-byte header ("" when there is none).
std::string WavData(const std::string& wavFile);

class DialogJobTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads `path` through the Load button.
  void Load(CConverterDlg& dialog, const std::string& path);
  void Click(CConverterDlg& dialog, int id);
  // Waits until no job runs and the dialog shows its idle look again.
  bool WaitForIdle(CConverterDlg& dialog);
  bool Idle(const CConverterDlg& dialog) const;
  // Runs `action` once, inside the worker's call that moves bar 1010 to
  // `position` or beyond: the job is held there until the action is done.
  void AtFilePosition(CConverterDlg& dialog, int position, std::function<void()> action);

  AlsaCapture capture;  // before anything calls ALSA
  ScriptedPrompts prompts;
};

}  // namespace tonvert::test
