// tonvert-cli info, run as a user runs it.
#include <gtest/gtest.h>

#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

// The arguments reach the shell as written, so a caller puts quotes round a path that the shell
// could split or alter. Error output is folded into out, which lets one string hold the
// description of a file and the failure that follows it. The return value is what the tests
// compare with exit statuses 0, 1 and 2.
int RunInfo(const std::string& arguments, std::string& out) {
  return test::RunCommand(test::BinDir() + "tonvert-cli info " + arguments + " 2>&1", &out);
}

TEST(CliInfo, RealWorldSampleInTheDialogsWords) {
  const std::string path = test::SampleDataDir() + "/Real.ra";
  std::string out;
  ASSERT_EQ(RunInfo("'" + path + "'", out), 0) << out;
  // Searched for as one block, so the order of the lines, their spacing and the star before option
  // 2 all count. The sample holds no audio, so the duration can only come from its header.
  const std::string expectedTail =
      "Codec: dnet (RealAudio 3.0, AC-3)\n"
      "Duration: 2:20.991\n"
      "File length: 0 KBytes\n"  // 130 bytes: the header alone
      "Info:  39965 bps, 22050 Hz, 16 bits/sample,  Mono \n"
      "Title: The Sewing Girls\n"
      "Author: \n"
      "(C): ** institut f\xC3\xBCr universelle zusammenh\xC3\xA4nge\n"
      "Options:\n"
      "  0 Use original   : 22050 Hz, Mono, 16 bits/sample\n"
      "  1 Make stereo    : 22050 Hz, Stereo, 16 bits/sample\n"
      "* 2 Resample for CD: 44100 Hz, Stereo, 16 bits/sample\n";
  // The folder differs between machines: only the start of the absolute path and the file name at
  // its end are checked.
  EXPECT_EQ(out.substr(0, 7), "Name: /");
  EXPECT_NE(out.find("/Real.ra\n"), std::string::npos);
  EXPECT_NE(out.find(expectedTail), std::string::npos) << out;
}

TEST(CliInfo, StereoAt44100With16BitsSelectsNothing) {
  // The source already has the format of option 2, "Resample for CD", so no option gets the star
  // that the 22050 Hz mono sample shows there.
  test::RaHeader h;
  h.channels = 2;
  h.sampleRate = 44100;
  std::string out;
  ASSERT_EQ(RunInfo(test::WriteFixture("s.ra", test::RaFile(h, "")), out), 0) << out;
  EXPECT_NE(out.find("Options:\n  0 Use original   : 44100 Hz, Stereo, 16 bits/sample\n"), std::string::npos) << out;
  // Searches the whole output, so a star before any of the options fails the test.
  EXPECT_EQ(out.find("* "), std::string::npos);
}

// Each failure line names the program and the file.
TEST(CliInfo, FailuresGiveTheMessageAndStatus1) {
  // Kept in a variable because the message for the missing file repeats the full path.
  const std::string dir = test::ScratchDir();
  struct Case {
    std::string path;
    std::string message;  // after "tonvert-cli: "
  } cases[] = {
      {dir + "/missing.ra",
       "Errror opening file for reading: cannot open " + dir + "/missing.ra: No such file or directory\n"},
      {test::WriteFixture("three", "abc"), "/three: Error reading file\n"},
      {test::WriteFixture("riff.wav", "RIFF\x24\0\0\0WAVE"), "/riff.wav: Not RealAudioFile\n"},
      {test::WriteFixture("none.rm", test::RmFile().Rmf().Data({}).str()),
       "/none.rm: RealMedia file dosn't contain RealAudio. \n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunInfo("'" + c.path + "'", out), 1) << c.path;
    // A message that starts with a slash lacks only the folder of its fixture. For /tmp/x/three,
    // the part before the last slash is /tmp/x, which gives "tonvert-cli: /tmp/x/three: Error
    // reading file". The missing file's message starts with a letter and gets nothing put before
    // it.
    const std::string expected =
        "tonvert-cli: " + (c.message[0] == '/' ? c.path.substr(0, c.path.rfind('/')) : "") + c.message;
    // Compares the whole output, so a description printed before the failure would not pass.
    EXPECT_EQ(out, expected) << c.path;
  }
}

// A codec without a module: the file is described, then refused as convert
// refuses it, naming the codec.
TEST(CliInfo, CodecWithoutModuleIsDescribedAndNamed) {
  test::RaHeader h;
  h.codecName = "nosuchcodec";
  std::string out;
  EXPECT_EQ(RunInfo(test::WriteFixture("n.ra", test::RaFile(h, "")), out), 1);
  EXPECT_NE(out.find("Codec: nosuchcodec\n"), std::string::npos) << out;
  const std::string tail =
      "nosuchcodec: no codec module for this codec\nDoes not support decompression.\nMake sure that you have "
      "installed RealAudio or RealAudio Plus Player 5.0\n";
  // Compares only the end, as the description comes first. The minimum keeps the start at 0 when
  // the output is shorter than the tail; a plain subtraction would wrap round and substr would
  // throw instead of showing the output.
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), tail.size())), tail) << out;
}

TEST(CliInfo, Version3FileShowsItsCodecAndDuration) {
  test::RaVersion3 h;
  h.title = "Old";
  std::string out;
  // At the 8000 bps of this codec, 1000 bytes last a second, so 3000 bytes give 0:03.000.
  ASSERT_EQ(RunInfo(test::WriteFixture("v3.ra", test::RaVersion3File(h, std::string(3000, '\0'))), out), 0) << out;
  EXPECT_NE(out.find("Codec: lpcJ (RealAudio 1.0, 14.4)\nDuration: 0:03.000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Title: Old\n"), std::string::npos) << out;
}

TEST(CliCodecs, ListsTheModulesAndTheirCodecs) {
  std::string out;
  ASSERT_EQ(test::RunCommand(test::BinDir() + "tonvert-cli codecs", &out), 0) << out;
  // The space that ends each text requires a further column after the description.
  for (const char* line : {"cook   RealAudio G2 ", "atrc   RealAudio 8, ATRAC3 ", "raac   RealAudio 10, AAC ",
                           "dnet   RealAudio 3.0, AC-3 ", "lpcJ   RealAudio 1.0, 14.4 "}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
  EXPECT_NE(out.find("ra32cook.so\n"), std::string::npos) << out;
  // Paths as a user would type them: the codec folder is tests/lib/tonvert/.
  EXPECT_EQ(out.find("/../"), std::string::npos) << out;
  EXPECT_NE(out.find("Codec folder: /"), std::string::npos) << out;
  EXPECT_NE(out.find("/tests/lib/tonvert/\n"), std::string::npos) << out;
  EXPECT_EQ(test::RunCommand(test::BinDir() + "tonvert-cli codecs extra 2>&1", &out), 2);
}

TEST(CliInfo, UsageErrorsGiveStatus2) {
  std::string out;
  EXPECT_EQ(RunInfo("", out), 2);
  EXPECT_EQ(RunInfo("--frob a", out), 2);
  // Only the unknown option has its full text pinned; the other usage errors here are checked by
  // status alone.
  EXPECT_EQ(out,
            "tonvert-cli info: unknown option --frob\nUsage: tonvert-cli info FILE...\n"
            "Run 'tonvert-cli help info' for its options.\n");
  EXPECT_EQ(test::RunCommand(test::BinDir() + "tonvert-cli frobnicate 2>&1", &out), 2);
  EXPECT_EQ(test::RunCommand(test::BinDir() + "tonvert-cli 2>&1", &out), 2);
  // Help that was asked for is no usage error, hence status 0.
  EXPECT_EQ(test::RunCommand(test::BinDir() + "tonvert-cli --help", &out), 0);
  EXPECT_NE(out.find("info FILE"), std::string::npos);
}

// The texts of a file are shown with their control characters escaped, so
// that a file can neither forge a line nor send the terminal a sequence; the
// WAV file keeps the bytes as stored.
TEST(CliInfo, ControlCharactersInTextsAreEscapedAndTheWavKeepsThem) {
  test::RaVersion3 h;
  // Printed raw, the part after the line break would look like a second Name line.
  h.title = "Evil\x1b]0;retitled\x07\nName: forged";
  h.author = "tab\there\x7f";
  h.comment = "first line\r\nsecond";
  const std::string source = test::WriteFixture("evil\nname.ra", test::RaVersion3File(h, std::string(3000, '\0')));
  std::string out;
  // The quotes carry the line break in the file name through the shell.
  ASSERT_EQ(RunInfo("'" + source + "'", out), 0) << out;
  EXPECT_NE(out.find("/evil\\nname.ra\n"), std::string::npos) << out;
  // The line breaks at both ends of the pattern prove that the whole title stays on one line.
  EXPECT_NE(out.find("\nTitle: Evil\\e]0;retitled\\x07\\nName: forged\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nAuthor: tab\\there\\x7f\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nComment: first line\\r\\nsecond\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);

  const std::string wav = test::ScratchDir() + "/evil.wav";
  // Converts the same source, so the raw texts looked for below are those that info showed
  // escaped.
  ASSERT_EQ(test::RunCommand(test::BinDir() + "tonvert-cli convert -q -o '" + wav + "' '" + source + "' 2>&1", &out), 0)
      << out;
  const std::string written = test::ReadWholeFile(wav);
  EXPECT_NE(written.find(h.title), std::string::npos);
  EXPECT_NE(written.find(h.author), std::string::npos);
  EXPECT_NE(written.find(h.comment), std::string::npos);
}

TEST(CliInfo, BundledSample) {
  std::string out;
  ASSERT_EQ(RunInfo(test::SourceDir() + "/samples/sample.ra", out), 0) << out;
  EXPECT_NE(out.find("Codec: lpcJ (RealAudio 1.0, 14.4)\n"), std::string::npos);
  EXPECT_NE(out.find("Info:  8000 bps, 8000 Hz, 16 bits/sample,  Mono \n"), std::string::npos) << out;
}

}  // namespace
}  // namespace tonvert
