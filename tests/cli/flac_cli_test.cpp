// FLAC from the command line: how convert and batch choose the format and
// name the files, the compression level, and the WAV size limit's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/flac_decode.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::CliRun;
using test::Quote;

// Twenty 200-byte frames of 16-bit mono for ra32test.so.
std::string SmallRa(uint32_t seed = 5) {
  test::RaHeader header;
  header.frameSize = 200;
  header.title = "Song";
  return test::RaFile(header, test::RandomBytes(20 * 200, seed));
}

bool IsFlac(const std::string& path) { return test::ReadWholeFile(path).compare(0, 4, "fLaC") == 0; }
bool IsWav(const std::string& path) { return test::ReadWholeFile(path).compare(0, 4, "RIFF") == 0; }

// What convert writes, and where, for each way of asking.
TEST(FlacCommand, ConvertChoosesTheFormatByTheOptionOrTheName) {
  struct Case {
    const char* arguments;  // before the source
    const char* written;    // in the folder
    bool flac;
  };
  const Case cases[] = {
      {"-o song.flac", "song.flac", true},
      {"-o SONG.FLAC", "SONG.FLAC", true},
      {"--format flac", "in.take.flac", true},
      {"--format flac -o made/", "made/in.take.flac", true},
      {"--format wav -o song.wav", "song.wav", false},
      {"", "in.take.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string folder = test::ScratchDir();
    test::WriteWholeFile(folder + "/in.take.ra", SmallRa());
    const CliRun run = test::RunCli(std::string("convert ") + c.arguments + " in.take.ra", folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("Wrote ") + c.written + "\n");
    const std::string path = folder + "/" + c.written;
    EXPECT_TRUE(c.flac ? IsFlac(path) : IsWav(path));
  }
}

// Every level gives the same samples; a higher one no larger a file.
TEST(FlacCommand, CompressionLevelChangesTheSizeNotTheSamples) {
  const std::string folder = test::ScratchDir();
  const std::string source = test::WriteFixture("in.ra", SmallRa());
  std::string samples;
  for (const char* level : {"0", "8"}) {
    const std::string out = folder + "/" + level + ".flac";
    const CliRun run = test::RunCli(std::string("convert -q --compression-level ") + level + " -o " + Quote(out) + " " +
                                    Quote(source));
    ASSERT_EQ(run.status, 0) << run.err;
    const test::DecodedFlac decoded = test::DecodeFlac(test::ReadWholeFile(out));
    ASSERT_TRUE(decoded.ok);
    if (samples.empty()) samples = decoded.pcm;
    EXPECT_TRUE(decoded.pcm == samples) << level;
  }
  EXPECT_LE(std::filesystem::file_size(folder + "/8.flac"), std::filesystem::file_size(folder + "/0.flac"));
}

TEST(FlacCommand, FormatOptionsThatDoNotFitAreUsageErrors) {
  const std::string source = test::WriteFixture("in.ra", SmallRa());
  struct Case {
    const char* arguments;
    const char* said;
  };
  const Case cases[] = {
      {"convert --format ogg", "unknown format 'ogg' (wav or flac)"},
      {"convert --compression-level 9 --format flac", "from 0 to 8"},
      {"convert --compression-level -1 --format flac", "from 0 to 8"},
      {"convert --compression-level 3", "--compression-level shapes only FLAC files"},
      {"batch --compression-level 3", "--compression-level shapes only FLAC files"},
      // A name says its format: another one's, or the other of the two, is refused.
      {"convert --format flac -o song.wav", "song.wav: a WAV name for a FLAC file; name it song.flac"},
      {"convert --format wav -o out/Song.FLAC", "out/Song.FLAC: a FLAC name for a WAV file; name it out/Song.wav"},
      {"convert -o song.mp3",
       "song.mp3: a .mp3 name, but only WAV and FLAC files are written; name it song.wav or "
       "song.flac"},
      {"convert -o SONG.OGG", "a .ogg name"},
      {"convert -o s.opus", "a .opus name"},
      {"convert -o s.m4a", "a .m4a name"},
      {"convert -o s.aac", "a .aac name"},
      {"convert -o s.aiff", "a .aiff name"},
      {"convert --format flac -o s.Wma", "a .wma name"},
  };
  for (const Case& c : cases) {
    const CliRun run = test::RunCli(std::string(c.arguments) + " -- " + Quote(source));
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << c.arguments;
  }
}

// A batch names its files .flac, numbers a clash "NAME (2).flac", leaves an
// existing FLAC file with --skip-existing, and reports the names as written.
TEST(FlacCommand, BatchNamesItsFilesFlacUnderTheClashAndSkipRules) {
  const std::string dir = test::ScratchDir();
  std::filesystem::create_directories(dir + "/one");
  std::filesystem::create_directories(dir + "/two");
  std::filesystem::create_directories(dir + "/out");
  test::WriteWholeFile(dir + "/one/x.ra", SmallRa(1));
  test::WriteWholeFile(dir + "/two/x.ra", SmallRa(2));
  test::WriteWholeFile(dir + "/one/kept.ra", SmallRa(3));
  test::WriteWholeFile(dir + "/out/kept.flac", "older");
  const CliRun run = test::RunCli(
      "batch -q --format flac --compression-level 1 --skip-existing --dest out "
      "--report report.jsonl one two",
      dir);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(test::FolderEntries(dir + "/out"), (std::vector<std::string>{"kept.flac", "x (2).flac", "x.flac"}));
  EXPECT_EQ(test::ReadWholeFile(dir + "/out/kept.flac"), "older");
  const test::DecodedFlac first = test::DecodeFlac(test::ReadWholeFile(dir + "/out/x.flac"));
  const test::DecodedFlac second = test::DecodeFlac(test::ReadWholeFile(dir + "/out/x (2).flac"));
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_NE(first.pcm, second.pcm);  // each from its own source
  const std::string report = test::ReadWholeFile(dir + "/report.jsonl");
  EXPECT_NE(report.find("\"output\":\"out/x (2).flac\""), std::string::npos) << report;
}

// The size a WAV cannot hold is refused with the way out named.
TEST(FlacCommand, WavTooLargeSaysThatFlacHasNoSuchLimit) {
  test::RaHeader header;
  header.bitRateValue = 60000;  // bytes per minute: 8000 bits per second
  const uint32_t audioBytes = static_cast<uint32_t>(6.8 * 3600 * 1000);
  header.audioBytes = audioBytes;
  const std::string source = test::WriteFixture("long.ra", test::RaFile(header, test::RandomBytes(100, 4)));
  std::filesystem::resize_file(source, std::filesystem::file_size(source) + audioBytes);
  const std::string out = test::ScratchDir() + "/long.wav";
  const CliRun run = test::RunCli("convert --mode cd -o " + Quote(out) + " " + Quote(source));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("4 GB"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; --format flac has no such limit"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace tonvert
