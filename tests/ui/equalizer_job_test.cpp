// The equalizer panel while jobs run: the refusals and their messages, and
// slider or check box changes that reach a running "Resample for CD" job.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

#include "core/conversion_state.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"
#include "tests/ui/job_fixture.h"

namespace tonvert {
namespace {

using test::RunShown;

constexpr size_t kFrames = 2000;

double Energy(const std::string& pcm16) {
  double sum = 0;
  for (size_t i = 0; i + 1 < pcm16.size(); i += 2) {
    const auto sample = static_cast<int16_t>(static_cast<uint8_t>(pcm16[i]) | static_cast<uint8_t>(pcm16[i + 1]) << 8);
    sum += static_cast<double>(sample) * sample;
  }
  return sum;
}

// Quarter `which` (0..3) of `data`, the quarters measured on a length of
// `length` bytes (whole stereo frames).
std::string Quarter(const std::string& data, int which, size_t length) {
  const size_t quarter = length / 4 / 4 * 4;
  return data.substr(quarter * which, quarter);
}
std::string Quarter(const std::string& data, int which) { return Quarter(data, which, data.size()); }

class EqualizerJobTest : public test::DialogJobTest {
 protected:
  static QCheckBox* Check(CConverterDlg& dialog) { return test::Control<QCheckBox>(dialog, kIdcEqualizerCheck); }
  static bool SlidersEnabled(CConverterDlg& dialog) {
    for (const QSlider* slider : test::EqualizerSliders(dialog)) {
      if (!slider->isEnabled()) return false;
    }
    return true;
  }

  // Converts `source` with the option at index `option` (or plays it, with
  // `command` the play/stop button): `before` runs once the file is loaded,
  // `atHalf` inside the worker's call that moves bar 1010 to 50. Returns the
  // WAV file's data chunk, or what reached the device.
  std::string Convert(const std::string& source, int option, const std::function<void(CConverterDlg&)>& before,
                      const std::function<void(CConverterDlg&)>& atHalf = {}, int command = kIdcConvert) {
    const std::string wav = source.substr(0, source.size() - 3) + ".wav";
    std::filesystem::remove(wav);  // no question about replacing it
    test::UseFreshConfigHome();    // no equalizer state from the previous run
    CConverterDlg dialog(nullptr);
    RunShown(dialog, [&] {
      Load(dialog, source);
      test::Control<QComboBox>(dialog, kIdcOptions)->setCurrentIndex(option);
      if (before) before(dialog);
      if (atHalf) AtFilePosition(dialog, 50, kFrames, [&] { atHalf(dialog); });
      Click(dialog, command);
      EXPECT_TRUE(WaitForIdle(dialog));
    });
    return command == kIdcPlayStop ? capture.Captured() : test::WavData(test::ReadWholeFile(wav));
  }
};

TEST_F(EqualizerJobTest, TurningItOnDuringAnotherModesJobIsRefused) {
  const std::string source = test::WriteFixture("song.ra", test::RaSource(kFrames));
  for (int option : {0, 1}) {  // "Use original", "Make stereo"
    prompts.boxes.clear();
    bool refused = false;
    Convert(source, option, {}, [&](CConverterDlg& dialog) {
      Click(dialog, kIdcEqualizerCheck);
      refused = !Check(dialog)->isChecked() && test::EqualizerChecked(dialog) == 0 && !SlidersEnabled(dialog) &&
                !State().equalizer.enabled && test::Control<QComboBox>(dialog, kIdcOptions)->currentIndex() == option;
    });
    EXPECT_TRUE(refused) << option;
    ASSERT_GE(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.Shown().first(), "TONVERT: Equalizer is for 'Resample for CD' only.");
    EXPECT_NE(prompts.boxes[0].owner, nullptr);
  }
}

TEST_F(EqualizerJobTest, AStartWithAnotherOptionTurnsItOffAndWritesTheSourceFormat) {
  const std::string source = test::WriteFixture("song.ra", test::RaSource(kFrames));
  bool offAfterStart = false;
  const std::string data = Convert(source, 2, [&](CConverterDlg& dialog) {
    Click(dialog, kIdcEqualizerCheck);
    ASSERT_TRUE(Check(dialog)->isChecked());
    test::Control<QComboBox>(dialog, kIdcOptions)->setCurrentIndex(0);
    prompts.answer = [&](const test::ShownBox&) {
      offAfterStart = !Check(dialog)->isChecked() && !SlidersEnabled(dialog);
      return QMessageBox::Ok;
    };
  });
  ASSERT_EQ(prompts.Shown(), QStringList({"TONVERT: Equalizer is for 'Resample for CD' only.\n Equalizer disabled.",
                                          "TonVert: Conversion completed"}));
  EXPECT_TRUE(offAfterStart);
  EXPECT_TRUE(data == test::RaSourceOutput(kFrames));
}

// A stereo 44100 Hz 16-bit source offers no "Resample for CD": nothing is
// selected, Convert writes the source format, and the box stays on.
TEST_F(EqualizerJobTest, WithNoEntrySelectedTheJobRunsWithoutItAndTheBoxStaysOn) {
  const std::string source = test::WriteFixture("cd.ra", test::RaSource(kFrames, 2, 44100));
  bool stillOn = false;
  CConverterDlg dialog(nullptr);
  RunShown(dialog, [&] {
    Load(dialog, source);
    Click(dialog, kIdcEqualizerCheck);
    ASSERT_EQ(test::Control<QComboBox>(dialog, kIdcOptions)->currentIndex(), -1);
    Click(dialog, kIdcConvert);
    ASSERT_TRUE(WaitForIdle(dialog));
    stillOn = Check(dialog)->isChecked();
  });
  EXPECT_TRUE(stillOn);
  EXPECT_EQ(prompts.Shown(), QStringList({"TonVert: Conversion completed"}));
  const std::string wav = test::ReadWholeFile(source.substr(0, source.size() - 3) + ".wav");
  EXPECT_EQ(test::Le16At(wav, 22), 2);
  EXPECT_EQ(test::Le32At(wav, 24), 44100u);
  EXPECT_EQ(test::WavData(wav).size(), kFrames * test::kTestFrameBytes * 2 * 2);  // a word per byte and channel
}

// Changes made while "Resample for CD" converts act from the next block: the
// first quarter is as without the change, the last as with it from the start.
TEST_F(EqualizerJobTest, ChangesDuringACdJobActFromTheNextBlock) {
  const std::string source = test::WriteFixture("song.ra", test::RaSource(kFrames));
  const std::string plain = Convert(source, 2, {});
  const auto quietPreamp = [](CConverterDlg& dialog) { test::EqualizerSliders(dialog)[0]->setValue(0); };
  const auto turnOn = [this](CConverterDlg& dialog) { Click(dialog, kIdcEqualizerCheck); };
  const std::string quiet = Convert(source, 2, [&](CConverterDlg& dialog) {
    turnOn(dialog);
    quietPreamp(dialog);
  });
  ASSERT_LT(Energy(Quarter(quiet, 3)), Energy(Quarter(plain, 3)) / 100);
  const std::string neutral = Convert(source, 2, turnOn);  // on, every slider at 50
  const auto low1kHz = [](CConverterDlg& dialog) { test::Control<QSlider>(dialog, kIdcEq1kHz)->setValue(0); };
  const std::string cut1kHz = Convert(source, 2, [&](CConverterDlg& dialog) {
    turnOn(dialog);
    low1kHz(dialog);
  });
  ASSERT_FALSE(Quarter(cut1kHz, 3) == Quarter(neutral, 3));

  struct Case {
    const char* name;
    int command;
    std::function<void(CConverterDlg&)> before, atHalf;
    const std::string& head;  // what the first quarter equals
    const std::string& tail;  // what the last quarter equals
  } const cases[] = {
      {"preamp moved", kIdcConvert, turnOn, quietPreamp, neutral, quiet},
      {"turned on", kIdcConvert, quietPreamp, turnOn, plain, quiet},
      {"turned off", kIdcConvert, [&](CConverterDlg& d) { turnOn(d), quietPreamp(d); }, turnOn, quiet, plain},
      {"band moved while playing", kIdcPlayStop, turnOn, low1kHz, neutral, cut1kHz},
  };
  for (const Case& c : cases) {
    prompts.boxes.clear();
    const std::string changed = Convert(source, 2, c.before, c.atHalf, c.command);
    const QStringList notices =
        c.command == kIdcConvert ? QStringList({"TonVert: Conversion completed"}) : QStringList();
    EXPECT_EQ(prompts.Shown(), notices) << c.name;  // nothing refused
    // The device may be left without the last fraction of a second: the
    // quarters are measured on what it got.
    ASSERT_GT(changed.size(), c.head.size() * 9 / 10) << c.name;
    EXPECT_TRUE(Quarter(changed, 0) == Quarter(c.head, 0, changed.size())) << c.name;
    EXPECT_TRUE(Quarter(changed, 3) == Quarter(c.tail, 3, changed.size())) << c.name;
  }
}

}  // namespace
}  // namespace tonvert
