// Damaged and hostile sources through tonvert-cli, run as a user runs it:
// a damaged source converts with one warning line, a source that is not a
// regular file is refused at once, readers share a source, a chunk chain
// that wraps at 4 GiB ends with an error, and empty packets give no audio.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/le_fields.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::CliRun;

CliRun Cli(const std::string& arguments) { return test::RunCli(arguments); }

std::string WavData(const std::string& path) {
  const std::string wav = test::ReadWholeFile(path);
  if (wav.size() < 44) return "";
  return wav.substr(44, test::Le32At(wav, 40));
}

test::RaHeader LpcJ() {
  test::RaHeader h;
  h.codecName = "lpcJ";
  h.bitRateValue = 60000;  // 8000 bit/s: a 20-byte frame is 20 ms
  return h;
}

std::string LpcJRm(const std::vector<test::RmPacket>& packets) {
  return test::RmFile().Rmf().Prop().AudioMdpr(0, LpcJ(), std::string(7, '\0')).Data(packets).str();
}

TEST(CliHostileSource, DamagedSourcesConvertWithOneWarningLine) {
  std::vector<test::RmPacket> packets = test::FramesToPackets(0, test::RandomBytes(100 * 20, 1), 20);
  packets[40].version = 9;
  const std::string rm = test::WriteFixture("broken.rm", LpcJRm(packets));
  test::RaHeader h = LpcJ();
  h.audioBytes = 100 * 20;
  const std::string ra = test::WriteFixture("cut.ra", test::RaFile(h, test::RandomBytes(60 * 20, 2)));
  struct Case {
    std::string source;
    std::string warning;
    std::string found;  // what info says
  } cases[] = {
      {rm, rm + ": damaged: 1 region skipped, 2.0 s of 2.0 s converted\n",
       rm + ": damaged: 1 region skipped, 2.0 s of 2.0 s readable\n"},
      {ra, ra + ": damaged: ends early, 1.2 s of 2.0 s converted\n",
       ra + ": damaged: ends early, 1.2 s of 2.0 s readable\n"},
  };
  for (const Case& c : cases) {
    const std::string wav = test::ScratchDir() + "/out.wav";
    const CliRun convert = Cli("convert -o " + test::Quote(wav) + " " + test::Quote(c.source));
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(convert.err, c.warning);
    EXPECT_FALSE(WavData(wav).empty());
    const CliRun info = Cli("info " + test::Quote(c.source));
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\n" + c.found), std::string::npos) << info.out;
  }
}

TEST(CliHostileSource, WholeSourcesGiveNoWarning) {
  const std::string rm =
      test::WriteFixture("whole.rm", LpcJRm(test::FramesToPackets(0, test::RandomBytes(400, 3), 20)));
  const CliRun convert = Cli("convert -o " + test::Quote(test::ScratchDir() + "/out.wav") + " " + test::Quote(rm));
  EXPECT_EQ(convert.status, 0);
  EXPECT_EQ(convert.err, "");
  EXPECT_EQ(Cli("info " + test::Quote(rm)).out.find("damaged"), std::string::npos);
}

// A FIFO without a writer would block an open for reading for ever.
TEST(CliHostileSource, SourcesThatAreNotRegularFilesAreRefusedAtOnce) {
  const std::string fifo = test::ScratchDir() + "/song.rm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& source : {fifo, std::string("/dev/zero")}) {
    const CliRun convert =
        Cli("convert -o " + test::Quote(test::ScratchDir() + "/out.wav") + " " + test::Quote(source));
    EXPECT_EQ(convert.status, 1) << source;
    EXPECT_NE(convert.err.find("Errror opening file for reading"), std::string::npos) << convert.err;
    const CliRun info = Cli("info " + test::Quote(source));
    EXPECT_EQ(info.status, 1) << source;
    EXPECT_NE(info.err.find("Errror opening file for reading"), std::string::npos) << info.err;
  }
}

// A source that another reader holds open (a conversion running) can be
// converted and shown; two conversions of one source at once both succeed.
TEST(CliHostileSource, ReadersShareTheSource) {
  const std::string rm =
      test::WriteFixture("shared.rm", LpcJRm(test::FramesToPackets(0, test::RandomBytes(4000, 4), 20)));
  const std::string dir = test::ScratchDir();
  platform::File* held = platform::FileOpenRead(rm.c_str());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Cli("convert -o " + test::Quote(dir + "/held.wav") + " " + test::Quote(rm)).status, 0);
  EXPECT_EQ(Cli("info " + test::Quote(rm)).status, 0);
  platform::FileClose(held);

  const std::string cli = test::Quote(test::BinDir() + "tonvert-cli") + " convert ";
  std::string statuses;
  test::RunCommand("(" + cli + "-o " + test::Quote(dir + "/a.wav") + " " + test::Quote(rm) +
                       " >/dev/null 2>&1; echo a$?) & (" + cli + "-o " + test::Quote(dir + "/b.wav") + " " +
                       test::Quote(rm) + " >/dev/null 2>&1; echo b$?) & wait",
                   &statuses);
  EXPECT_NE(statuses.find("a0"), std::string::npos) << statuses;
  EXPECT_NE(statuses.find("b0"), std::string::npos) << statuses;
  EXPECT_EQ(test::ReadWholeFile(dir + "/a.wav"), test::ReadWholeFile(dir + "/held.wav"));
  EXPECT_EQ(test::ReadWholeFile(dir + "/b.wav"), test::ReadWholeFile(dir + "/held.wav"));
}

// A sparse file of 4 GiB whose chunk sizes lead past 2^32 and, in 32-bit
// positions, back to an earlier chunk.
TEST(CliHostileSource, AChunkChainWrappingAt4GiBEndsWithAnError) {
  const std::string path = test::ScratchDir() + "/wrap.rm";
  test::WriteWholeFile(path, test::RmFile().Rmf().Chunk("JUNK", "", 0xFFFFFFF0u).str());
  ASSERT_TRUE(test::WriteAt(path, 18 + 0xFFFFFFF0ull, test::RmFile().Chunk("JUNK", "", 16).str()));
  const CliRun info = Cli("info " + test::Quote(path));
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.err, "tonvert-cli: " + path + ": RealMedia file dosn't contain RealAudio. \n");
  const CliRun convert = Cli("convert -o " + test::Quote(test::ScratchDir() + "/out.wav") + " " + test::Quote(path));
  EXPECT_EQ(convert.status, 1);
  EXPECT_NE(convert.err.find("RealMedia file dosn't contain RealAudio. "), std::string::npos) << convert.err;
}

// 8000 packets in groups of 12, all empty but the first group: the output
// is that group's, in every form, and no more.
TEST(CliHostileSource, EmptyPacketsGiveNoMoreAudioThanTheyCarry) {
  const test::RaHeader h = test::TwentyEightStreamHeader();
  const std::vector<test::RmPacket> group = test::FramesToPackets(0, test::RandomBytes(12 * 228, 5), 228, 12, 1440);
  std::vector<test::RmPacket> packets = group;
  for (int i = 12; i < 8000; ++i) {
    test::RmPacket empty;
    empty.timestamp = 1440 * static_cast<uint32_t>(i / 12);
    packets.push_back(empty);
  }
  const auto file = [&](const std::vector<test::RmPacket>& p) {
    return test::RmFile().Rmf().Prop().AudioMdpr(0, h, std::string(7, '\0')).Data(p).str();
  };
  const std::string hostile = test::WriteFixture("empty.rm", file(packets));
  const std::string alone = test::WriteFixture("alone.rm", file(group));
  for (const char* mode : {"original", "cd"}) {
    const std::string dir = test::ScratchDir();
    const CliRun run =
        Cli(std::string("convert --mode ") + mode + " -o " + test::Quote(dir + "/h.wav") + " " + test::Quote(hostile));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("666 groups left out"), std::string::npos) << run.err;
    ASSERT_EQ(
        Cli(std::string("convert --mode ") + mode + " -o " + test::Quote(dir + "/a.wav") + " " + test::Quote(alone))
            .status,
        0);
    const std::string audio = WavData(dir + "/h.wav");
    EXPECT_FALSE(audio.empty());
    EXPECT_EQ(audio, WavData(dir + "/a.wav")) << mode;
  }
}

}  // namespace
}  // namespace tonvert
