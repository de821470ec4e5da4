// tonvert-cli convert, run as a program: exit status, messages, output path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::CliRun;
using test::Le32At;
using test::Quote;

CliRun Convert(const std::string& arguments, const std::string& folder = "") {
  return test::RunCli("convert " + arguments, folder);
}

// Two 20-byte frames of 16-bit mono for ra32test.so.
std::string SmallRa(const std::string& codec = "test") {
  test::RaHeader header;
  header.codecName = codec;
  return test::RaFile(header, test::RandomBytes(40, 5));
}

uint16_t ChannelsOf(const std::string& wav) { return test::Le16At(wav, 22); }

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path(); }

TEST(ConvertCommand, HelpShowsUsageOptionsAndExitStatus) {
  const std::string help = test::RunCli("help convert").out;
  for (const char* option : {"--help", "-h", "help convert"}) {
    const CliRun run = option[0] == '-' ? Convert(option) : test::RunCli(option);
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.out, help) << option;
  }
  for (const char* part :
       {"Usage: tonvert-cli convert [OPTIONS] FILE\n", "\nOptions:\n", "-o, --output=PATH", "-f, --force",
        "-m, --mode=MODE", "--eq=BANDS", "-q, --quiet", "\nExit status:\n", "\nExamples:\n"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

// Each spelling of the options: long with '=' or a space, short with a space,
// glued to its value or bundled with flags.
TEST(ConvertCommand, OptionSpellings) {
  const std::string source = test::WriteFixture("a.ra", SmallRa());
  const std::string folder = test::ScratchDir();
  const char* spellings[] = {
      "--mode=cd --output=%", "--mode cd --output %", "-m cd -o %", "-mcd -o%", "-fqmcd -o%", "-fqo% --mode=cd",
  };
  int n = 0;
  for (const char* spelling : spellings) {
    const std::string output = folder + "/out" + std::to_string(n++) + ".wav";
    std::string arguments = spelling;
    // Whether the spelling says --quiet, before the path (which may hold a 'q') goes in.
    const bool quiet = arguments.find('q') != std::string::npos;
    arguments.replace(arguments.find('%'), 1, Quote(output));
    const CliRun run = Convert(arguments + " " + Quote(source));
    EXPECT_EQ(run.status, 0) << arguments << ": " << run.err;
    const std::string wav = test::ReadWholeFile(output);
    ASSERT_GE(wav.size(), 44u) << arguments;
    EXPECT_EQ(Le32At(wav, 24), 44100u) << arguments;
    // --quiet (-q) leaves out the line on success.
    EXPECT_EQ(run.out.empty(), quiet) << arguments;
  }
  // "--" ends the options: a file whose name starts with '-'.
  test::WriteWholeFile(folder + "/-x.ra", SmallRa());
  const CliRun dashed = test::RunCli("convert -o d.wav -- -x.ra", folder);
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_EQ(test::ReadWholeFile(folder + "/d.wav").substr(0, 4), "RIFF");
}

// The line before the usage names what was wrong.
TEST(ConvertCommand, UsageErrorsSayWhatWasWrongAndExitWith2) {
  const std::string path = test::WriteFixture("a.ra", SmallRa());
  const std::string source = Quote(path);
  struct Case {
    std::string arguments;
    std::string says;
  } cases[] = {
      {"", "FILE is required"},
      {"--bogus " + source, "--bogus"},
      {"--mode " + source, "unknown mode '"},
      {"--mode mono " + source, "unknown mode 'mono' (original, stereo or cd)"},
      {"-o", "--output"},
      {"--device x " + source, "--device"},
      {"-o '' " + source, "--output: needs a value"},
      {source + " " + source,
       "one FILE at a time: " + path + " was not expected; to convert several files use 'tonvert-cli batch'"},
      {"-o", "--output needs a value (PATH)"},
      // A file whose name begins with '-' (here as in its folder) is shown how to name it.
      {"-q -a.ra",
       "'-a.ra' was taken as an option; a file whose name begins with '-' goes after '--': "
       "tonvert-cli convert -q -- -a.ra"},
      {"-./a.ra -q", "'-./a.ra' was taken as an option"},
      {"--bogus " + source, "unknown option --bogus"},
      {"--mdoe cd " + source, "unknown option --mdoe; did you mean --mode?"},
      {"--eq '1 2 3' --mode cd " + source, "twelve whole numbers"},
      {"--eq '1 2 3 4 5 6 7 8 9 10 11 12 13' --mode cd " + source, "twelve whole numbers"},
      {"--eq '50 50 50 50 50 50 50 50 50 50 50 x' --mode cd " + source, "twelve whole numbers"},
      {"--eq '50 50 50 50 50 50 50 50 50 50 50 1.5' --mode cd " + source, "twelve whole numbers"},
      {"--eq '150 50 50 50 50 50 50 50 50 50 50 1' --mode cd " + source, "150 for the preamp is outside 0 to 100"},
      {"--eq '50 50 50 -5 50 50 50 50 50 50 50 1' --mode cd " + source, "-5 for number 4 is outside 0 to 100"},
      {"--eq 1k=150 --mode cd " + source, "150 for 1k is outside 0 to 100"},
      {"--eq 'preamp=-5' --mode cd " + source, "-5 for preamp is outside 0 to 100"},
      {"--eq '1k=60 3k=40' --mode cd " + source, "'3k=40' is not BAND=POSITION"},
      {"--eq '1k=60 70' --mode cd " + source, "'70' is not BAND=POSITION"},
      {"--eq '1k=x' --mode cd " + source, "'1k=x' needs a whole number"},
      {"--eq '1k=60 1k=70' --mode cd " + source, "1k is given twice"},
      {"--eq 1k=60 " + source, "--eq shapes only --mode cd"},
      {"--eq 1k=60 --mode stereo " + source, "--eq shapes only --mode cd"},
      {"--resampler sinc " + source, "--resampler shapes only --mode cd"},
      {"--resampler linear --mode stereo " + source, "--resampler shapes only --mode cd"},
      {"--resampler cubic --mode cd " + source, "unknown resampler 'cubic' (linear or sinc)"},
  };
  for (const Case& c : cases) {
    const CliRun run = Convert(c.arguments, FolderOf(path));
    EXPECT_EQ(run.status, 2) << c.arguments;
    const size_t newline = run.err.find('\n');
    const std::string first = run.err.substr(0, newline);
    EXPECT_EQ(first.rfind("tonvert-cli convert: ", 0), 0u) << c.arguments << ": " << run.err;
    EXPECT_NE(first.find(c.says), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.substr(newline + 1, 41), "Usage: tonvert-cli convert [OPTIONS] FILE") << c.arguments;
    EXPECT_TRUE(run.out.empty()) << c.arguments;
  }
}

// Without -o the WAV file goes beside its source, the file name's last
// extension replaced: two takes keep two names, a hidden file its name.
TEST(ConvertCommand, DefaultOutputNameReplacesTheLastExtension) {
  const std::string folder = FolderOf(test::WriteFixture("song.take1.rm", SmallRa()));
  test::WriteWholeFile(folder + "/song.take2.rm", SmallRa());
  test::WriteWholeFile(folder + "/.hidden.ra", SmallRa());
  for (const char* name : {"song.take1", "song.take2", ".hidden"}) {
    const std::string source = folder + "/" + name + (name[0] == '.' ? ".ra" : ".rm");
    const CliRun run = Convert(Quote(source));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;  // no progress bar when standard error is not a terminal
    EXPECT_EQ(run.out, "Wrote " + folder + "/" + name + ".wav\n");
    const std::string wav = test::ReadWholeFile(folder + "/" + name + ".wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(ChannelsOf(wav), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/song.wav"));
}

// A folder given as -o gets the WAV inside it, named after the source.
TEST(ConvertCommand, AFolderAsOutputGetsTheWavInside) {
  const std::string source = test::WriteFixture("take.1.ra", SmallRa());
  const std::string folder = test::ScratchDir();
  for (const std::string& given : {folder, folder + "/"}) {
    const CliRun run = Convert("-f -o " + Quote(given) + " " + Quote(source));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Wrote " + folder + "/take.1.wav\n");
  }
  EXPECT_EQ(test::ReadWholeFile(folder + "/take.1.wav").substr(0, 4), "RIFF");
  EXPECT_FALSE(std::filesystem::exists(FolderOf(source) + "/take.1.wav"));
}

// A folder given with a trailing '/' is made with the folders above it, as
// mkdir -p makes them; one that cannot be made is one line with the reason.
TEST(ConvertCommand, AFolderEndingInASlashIsMade) {
  const std::string source = test::WriteFixture("song.ra", SmallRa());
  const std::string dir = test::ScratchDir();
  const CliRun run = Convert("-o converted/deeper/ " + Quote(source), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Wrote converted/deeper/song.wav\n");
  EXPECT_EQ(test::ReadWholeFile(dir + "/converted/deeper/song.wav").substr(0, 4), "RIFF");
  struct stat made {};
  ASSERT_EQ(stat((dir + "/converted").c_str(), &made), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(made.st_mode & 07777, 0777 & ~mask);

  test::WriteWholeFile(dir + "/file", "a file, not a folder");
  const CliRun refused = Convert("-o " + Quote(dir + "/file/sub/") + " " + Quote(source));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "tonvert-cli: cannot create the folder " + dir + "/file/sub/: Not a directory\n");
  EXPECT_TRUE(refused.out.empty());
}

// An existing file is replaced only with --force (-f).
TEST(ConvertCommand, ReplacesAnExistingFileOnlyWithForce) {
  const std::string source = test::WriteFixture("a.ra", SmallRa());
  const std::string folder = test::ScratchDir();
  const std::string output = folder + "/R.wav";
  test::WriteWholeFile(output, "precious\n");
  for (const std::string& to : {output, folder}) {  // named, or through its folder
    test::WriteWholeFile(folder + "/a.wav", "precious\n");
    const CliRun run = Convert("-o " + Quote(to) + " " + Quote(source));
    const std::string target = to == folder ? folder + "/a.wav" : output;
    EXPECT_EQ(run.status, 1) << to;
    EXPECT_EQ(run.err, "tonvert-cli: " + target + " exists already; give --force (-f) to replace it\n");
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(test::ReadWholeFile(target), "precious\n");
  }
  // Beside the source too.
  test::WriteWholeFile(FolderOf(source) + "/a.wav", "precious\n");
  EXPECT_EQ(Convert(Quote(source)).status, 1);
  EXPECT_EQ(test::ReadWholeFile(FolderOf(source) + "/a.wav"), "precious\n");

  for (const char* force : {"--force", "-f"}) {
    const CliRun run = Convert(std::string(force) + " -o " + Quote(output) + " " + Quote(source));
    EXPECT_EQ(run.status, 0) << force << ": " << run.err;
    EXPECT_EQ(test::ReadWholeFile(output).substr(0, 4), "RIFF");
    test::WriteWholeFile(output, "precious\n");
  }
}

// --mode names the output form; -o chooses the file; --eq goes with cd only.
TEST(ConvertCommand, OptionsChooseOutputAndMode) {
  struct Case {
    const char* options;
    uint16_t channels;
    uint32_t rate;
  } cases[] = {{"--mode original", 1, 8000},
               {"--mode stereo", 2, 8000},
               {"--mode cd --eq '50 60 50 50 50 50 50 50 50 50 50 1'", 2, 44100},
               {"--mode cd --eq 'preamp=60 1k=70 16k=40'", 2, 44100}};
  const std::string source = test::WriteFixture("a.ra", SmallRa());
  const std::string folder = test::ScratchDir();
  int n = 0;
  for (const Case& c : cases) {
    const std::string output = folder + "/chosen" + std::to_string(n++) + ".wav";
    const CliRun run = Convert(std::string(c.options) + " -o " + Quote(output) + " " + Quote(source));
    EXPECT_EQ(run.status, 0) << c.options << ": " << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    const std::string wav = test::ReadWholeFile(output);
    ASSERT_GE(wav.size(), 44u) << c.options;
    EXPECT_EQ(ChannelsOf(wav), c.channels) << c.options;
    EXPECT_EQ(Le32At(wav, 24), c.rate) << c.options;
  }
  EXPECT_FALSE(std::filesystem::exists(FolderOf(source) + "/a.wav"));
}

// A mode that the file's option list does not offer writes what the dialog
// would: the source's own format, with one line that says so.
TEST(ConvertCommand, AModeTheFileDoesNotOfferKeepsTheSourceFormat) {
  test::RaHeader cdLike;
  cdLike.channels = 2;
  cdLike.sampleRate = 44100;
  test::RaHeader stereo;
  stereo.channels = 2;
  stereo.sampleRate = 22050;
  struct Case {
    test::RaHeader header;
    const char* options;
    std::string says;
  } cases[] = {
      {cdLike, "--mode cd", "the file is 44100 Hz, Stereo, 16 bits/sample already; its own format is kept"},
      {cdLike, "--mode cd --eq 1k=70", "its own format is kept (Use original), without the equalizer"},
      {stereo, "--mode stereo", "--mode stereo: the file is stereo already; its own format is kept (Use original)"},
  };
  for (const Case& c : cases) {
    const std::string source = test::WriteFixture("s.ra", test::RaFile(c.header, test::RandomBytes(40 * 20, 3)));
    const std::string folder = FolderOf(source);
    const CliRun asked = Convert(std::string(c.options) + " -o " + Quote(folder + "/asked.wav") + " " + Quote(source));
    const CliRun original = Convert("-o " + Quote(folder + "/original.wav") + " " + Quote(source));
    EXPECT_EQ(asked.status, 0) << c.options << ": " << asked.err;
    EXPECT_EQ(asked.err.find('\n'), asked.err.size() - 1) << asked.err;  // one line
    EXPECT_NE(asked.err.find("tonvert-cli: " + source + ": "), std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find(c.says), std::string::npos) << asked.err;
    const std::string wav = test::ReadWholeFile(folder + "/asked.wav");
    EXPECT_GT(wav.size(), 44u);
    EXPECT_EQ(wav, test::ReadWholeFile(folder + "/original.wav")) << c.options;
    // --quiet leaves the line out.
    const CliRun quiet = Convert(std::string(c.options) + " -q -o " + Quote(folder + "/q.wav") + " " + Quote(source));
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
  }
}

// A failed job exits with 1 and the text of its own code; a file that does
// not open is named, with the system's reason, on the side that failed.
TEST(ConvertCommand, FailuresExitWith1AndSayWhichSideFailedAndWhy) {
  const std::string folder = test::ScratchDir();
  const std::string source = test::WriteFixture("good.ra", SmallRa());
  const std::string noCodec = test::WriteFixture("nocodec.ra", SmallRa("nosuchcodec"));
  const std::string riff = test::WriteFixture("riff.ra", "RIFF\x24\0\0\0WAVE");
  const std::string missingFolder = folder + "/no/such/folder/x.wav";
  struct Case {
    std::string arguments;
    std::string message;
  } cases[] = {
      {Quote(folder + "/missing.ra"),
       "Errror opening file for reading: cannot open " + folder + "/missing.ra: No such file or directory"},
      {"-o " + Quote(missingFolder) + " " + Quote(source),
       "cannot create " + missingFolder + ": No such file or directory"},
      {"-o /dev/full " + Quote(source), "cannot write /dev/full: No space left on device"},
      {"-o " + Quote(folder + "/x.wav") + " " + Quote(folder),
       "Errror opening file for reading: cannot open " + folder + ": Is a directory"},
      {Quote(noCodec), noCodec + ": nosuchcodec: no codec module for this codec\nDoes not support decompression.\n"
                                 "Make sure that you have installed RealAudio or RealAudio Plus Player 5.0"},
      {Quote(riff), riff + ": Not RealAudioFile"},
  };
  for (const Case& c : cases) {
    const CliRun run = Convert(c.arguments);
    EXPECT_EQ(run.status, 1) << c.arguments;
    EXPECT_EQ(run.err, "tonvert-cli: " + c.message + "\n");
    EXPECT_TRUE(run.out.empty());
  }
}

// The destination's folder refuses the file: the reason is the system's.
TEST(ConvertCommand, AFolderThatRefusesTheFileIsNamedWithTheReason) {
  const std::string source = test::WriteFixture("a.ra", SmallRa());
  std::string folder = test::ScratchDir() + "/locked";
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 0555);
  std::string target = folder + "/a.wav";
  // Root writes into a folder without write permission; sysfs refuses it.
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    close(fd);
    unlink(target.c_str());
    target = "/sys/tonvert-test.wav";
    fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      unlink(target.c_str());
      GTEST_SKIP() << "no folder here refuses a new file";
    }
  }
  const int reason = errno;
  const CliRun run = Convert("-o " + Quote(target) + " " + Quote(source));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tonvert-cli: cannot create " + target + ": " + std::strerror(reason) + "\n");
  EXPECT_TRUE(target.rfind("/sys/", 0) == 0 || reason == EACCES);
  chmod(folder.c_str(), 0755);
}

// A source whose own name is the WAV name is never overwritten.
TEST(ConvertCommand, RefusesToReplaceTheSource) {
  const std::string source = test::WriteFixture("song.wav", SmallRa());
  for (const std::string& arguments :
       {Quote(source), "-f " + Quote(source), "-f -o " + Quote(source) + " " + Quote(source),
        "-f -o " + Quote(FolderOf(source)) + " " + Quote(source)}) {
    const CliRun run = Convert(arguments);
    EXPECT_EQ(run.status, 1) << arguments;
    EXPECT_NE(run.err.find("would replace the source"), std::string::npos) << run.err;
  }
  EXPECT_EQ(test::ReadWholeFile(source), SmallRa());
}

// Ctrl-C stops the job like the Stop button, and so do SIGTERM (a service
// manager, kill) and SIGHUP (a closed terminal): the WAV file holds the frames
// converted so far, with its sizes and INFO list, so that other programs read
// it; the message says how much was kept and the exit status is 1.
TEST(ConvertCommand, InterruptStopsTheJob) {
  test::RaHeader header;
  header.codecName = "test";
  const std::string source = test::WriteFixture("long.ra", test::RaFile(header, test::RandomBytes(8000000, 9)));
  for (const char* signalName : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signalName);
    const std::string folder = test::ScratchDir() + "/" + signalName;
    std::filesystem::create_directories(folder);
    const std::string output = folder + "/long.wav";
    const std::string errFile = test::ScratchDir() + "/stderr";
    // Interrupt as soon as the first frames are in the file being written (the
    // destination appears only at the end), long before the end.
    const std::string script = Quote(test::BinDir() + "tonvert-cli") + " convert -o " + Quote(output) + " " +
                               Quote(source) + " 2>" + Quote(errFile) + " & pid=$!; " + "until find " + Quote(folder) +
                               " -name '.tonvert-*.part' -size +4k | grep -q .; do " + "sleep 0.001; done; kill -" +
                               signalName + " $pid; wait $pid; echo $?";
    std::string status;
    ASSERT_EQ(test::RunCommand("sh -c " + Quote(script), &status), 0);
    EXPECT_EQ(status, "1\n");
    const std::string wav = test::ReadWholeFile(output);
    ASSERT_GT(wav.size(), 44u);
    const uint32_t data = test::Le32At(wav, 40);
    EXPECT_LT(data, 2u * 8000000);
    EXPECT_EQ(data % 40, 0u);
    EXPECT_EQ(test::Le32At(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(44 + data, 4), "LIST");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", data / 16000.0);
    EXPECT_EQ(test::ReadWholeFile(errFile),
              "tonvert-cli: stopped; " + output + " keeps the " + seconds + " s converted so far\n");
    EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"long.wav"});

    // Other programs read all of it: the samples they count are the data's.
    const std::string samples = std::to_string(data / 2);
    std::string out;
    EXPECT_EQ(test::RunCommand(
                  "python3 -c 'import wave,sys; print(wave.open(sys.argv[1]).getnframes())' " + Quote(output) + " 2>&1",
                  &out),
              0);
    EXPECT_EQ(out, samples + "\n");
    EXPECT_EQ(test::RunCommand("soxi -s " + Quote(output) + " 2>&1", &out), 0);
    EXPECT_EQ(out, samples + "\n");
    EXPECT_EQ(test::RunCommand("ffprobe -v error -count_packets -show_entries stream=duration_ts -of csv=p=0 " +
                                   Quote(output) + " 2>&1",
                               &out),
              0);
    EXPECT_EQ(out, samples + "\n");
  }
}

}  // namespace
}  // namespace tonvert
