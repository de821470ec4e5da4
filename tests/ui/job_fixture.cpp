/*
 * Builds small audio sources with the output expected from them, and drives the dialog through
 * real jobs on them. A test loads a source by queueing its path and clicking Load, may register an
 * action for a bar position, then starts the job and waits for the idle look. The action works by
 * holding the worker in a Decode call while the dialog's thread handles the bar's change, and
 * releasing it afterwards. The codec, prompts and capture device are shared by all jobs of one
 * test.
 */
#include "tests/ui/job_fixture.h"

#include <memory>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/conversion_state.h"
#include "decoding/codec_binding.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {

namespace {

RaHeader TestHeader(uint16_t channels, uint16_t sampleRate) {
  RaHeader header;
  header.flavor = 3;
  header.channels = channels;
  header.sampleRate = sampleRate;
  header.frameSize = kTestFrameBytes;
  header.title = "Song";
  return header;
}

// Has to give the same bytes on each call: RaSourceOutput works out its expectation from a second
// call, not from the source file.
std::string Audio(size_t frames) { return RandomBytes(frames * kTestFrameBytes, 21); }

}  // namespace

std::string RaSource(size_t frames, uint16_t channels, uint16_t sampleRate) {
  return RaFile(TestHeader(channels, sampleRate), Audio(frames));
}

std::string RaSourceCutShort(size_t frames) {
  RaHeader header = TestHeader(1, 8000);
  // With 2000 frames the header announces 80000 bytes while 40000 follow.
  header.audioBytes = static_cast<uint32_t>(2 * frames * kTestFrameBytes);
  return RaFile(header, Audio(frames));
}

std::string RmSource(size_t frames) {
  return RmFile()
      .Rmf()
      .Prop()
      .Cont("Song", "", "")
      .AudioMdpr(0, TestHeader(1, 8000))
      .Data(FramesToPackets(0, Audio(frames), kTestFrameBytes))
      .str();
}

std::string RaSourceOutput(size_t frames) { return TestModuleOutput16Mono(Audio(frames), kTestFrameBytes); }

std::string WavData(const std::string& wavFile) {
  // The length is read from offset 40. The size check comes first because substr throws when its
  // start lies past the end; a file of exactly 44 bytes gives an empty string.
  return wavFile.size() < 44 ? std::string() : wavFile.substr(44, Le32At(wavFile, 40));
}

void DialogJobTest::SetUp() {
  UseFreshConfigHome();
  SetCodecFolder(CodecDir().c_str());
  State().playbackDevice = AlsaCapture::kPcmName;
}

void DialogJobTest::TearDown() {
  codec.ReleaseDecode();  // a hold whose position never showed
  // Comes after the release, since a worker still held in Decode could not finish and the wait
  // would run to its bound. The job must be over before the fixture's members that it uses are
  // destroyed.
  EXPECT_TRUE(WaitUntil([] { return !State().busy; }));
}

void DialogJobTest::Load(CConverterDlg& dialog, const std::string& path) {
  // Queued before the click, because the picker takes its answer from this list while the click is
  // handled.
  prompts.files << QString::fromStdString(path);
  Click(dialog, kIdcLoad);
}

void DialogJobTest::Click(CConverterDlg& dialog, int id) {
  QTest::mouseClick(test::Control(dialog, id), Qt::LeftButton);
}

// A cleared busy flag alone is not enough: a test that clicks next needs the controls enabled
// again too.
bool DialogJobTest::Idle(const CConverterDlg& dialog) const {
  return !State().busy && test::Control(dialog, kIdcLoad)->isEnabled() &&
         test::Control(dialog, kIdcBatchConvert)->isEnabled() && test::Control(dialog, kIdcOptions)->isEnabled();
}

bool DialogJobTest::WaitForIdle(CConverterDlg& dialog) {
  return WaitUntil([&] { return Idle(dialog); });
}

namespace {

// The Decode after the frame that moves the bar to `position`: the readers
// move the bar to a frame's position before they decode it.
uint32_t DecodeAfterPosition(int position, size_t frames) {
  // Rounds position * frames / 100 up, then adds one: position 50 of 2000 frames gives 1001, and
  // 50 of 3 frames gives 2 + 1 = 3.
  return static_cast<uint32_t>((static_cast<size_t>(position) * frames + 99) / 100 + 1);
}

}  // namespace

void DialogJobTest::AtFilePosition(CConverterDlg& dialog, int position, size_t frames, std::function<void()> action) {
  AtFilePosition(dialog, QString(), position, frames, std::move(action));
}

void DialogJobTest::AtFilePosition(CConverterDlg& dialog, const QString& source, int position, size_t frames,
                                   std::function<void()> action) {
  const auto ofThisFile = [&dialog, source] { return source.isEmpty() || test::ShownPath(dialog) == source; };
  if (source.isEmpty()) {
    // Set at once for whichever job decodes next, so this must be called before the job is
    // started.
    codec.HoldDecodeAt(DecodeAfterPosition(position, frames));
  } else {
    // The dialog names a batch's file before its job starts.
    auto armed = std::make_shared<QMetaObject::Connection>();
    *armed = QObject::connect(test::Control<QLineEdit>(dialog, kIdcName), &QLineEdit::textChanged, &dialog,
                              [this, armed, &dialog, source, position, frames] {
                                // Names of other files in the batch leave the hold unset, so their
                                // Decode calls are not caught. The comparison reads the tooltip,
                                // which must already hold the new path when the text changes.
                                if (test::ShownPath(dialog) != source) return;
                                QObject::disconnect(*armed);
                                codec.HoldDecodeAt(DecodeAfterPosition(position, frames));
                              });
  }
  auto done = std::make_shared<bool>(false);
  // The lambda disconnects itself, but connect returns the handle only after the lambda is built;
  // the shared object carries it in.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(test::Control<QProgressBar>(dialog, kIdcFileProgress), &QProgressBar::valueChanged,
                                 &dialog, [this, done, connection, position, action, ofThisFile](int value) {
                                   // Compares with "less than" because the bar may jump past the
                                   // position: waiting for 50, a 49 is ignored and a 51 runs the
                                   // action. The done flag is set before the action, so a further
                                   // change during it cannot run it twice.
                                   if (*done || value < position || !ofThisFile()) return;
                                   *done = true;
                                   QObject::disconnect(*connection);
                                   action();
                                   // Released only after the action, so what it changed is in
                                   // place before the held Decode goes on.
                                   codec.ReleaseDecode();
                                 });
}

}  // namespace tonvert::test
