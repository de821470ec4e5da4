#pragma once
// The dialog running real jobs: sources decoded by the test codec module, a
// capturing ALSA device for Play, the pickers and boxes answered by script.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QString>

#include "tests/support/alsa_capture.h"
#include "tests/support/job_harness.h"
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
  // Runs `action` once bar 1010 shows `position` or beyond, while the job of
  // a source of `frames` frames is held in the test codec's next Decode
  // call: the action comes before the job has moved on, however busy the
  // machine, and the job goes on once it is done.
  void AtFilePosition(CConverterDlg& dialog, int position, size_t frames, std::function<void()> action);
  // The same for the job of the batch's file `source`, once the dialog names it.
  void AtFilePosition(CConverterDlg& dialog, const QString& source, int position, size_t frames,
                      std::function<void()> action);

  AlsaCapture capture;  // before anything calls ALSA
  ScriptedPrompts prompts;
  HeldTestModule codec;  // loaded for the whole test, so that its controls reach the jobs
};

}  // namespace tonvert::test
