// tonvert-cli info --json, run as a user runs it: each source's line read
// back by jq, and the figures set against ffprobe's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using test::Quote;

// True when jq finds `filter` true of every line of `lines` (read as one array: `.[0]` is the first).
bool JqHolds(const std::string& lines, const std::string& filter) {
  const std::string file = test::ScratchDir() + "/info.jsonl";
  test::WriteWholeFile(file, lines);
  // With -s jq gathers the lines into one array, and with -e its exit status follows the last
  // result: 0 for a value other than false or null, nonzero otherwise. A line that is not valid
  // JSON also makes jq fail, so it counts as not holding.
  return test::RunCommand("jq -s -e " + Quote(filter) + " " + Quote(file) + " >/dev/null") == 0;
}

// The test codec at 8000 bit/s: a 20-byte frame is 20 ms.
test::RaHeader Header() {
  test::RaHeader h;
  // The field counts bytes per minute: 60000 / 60 is 1000 bytes a second, or 8000 bit/s. Every
  // duration expected of these sources follows from it, so 2000 bytes of audio are 2 s.
  h.bitRateValue = 60000;
  return h;
}

std::string Rm(const std::vector<test::RmPacket>& packets) {
  return test::RmFile().Rmf().Prop().AudioMdpr(0, Header()).Data(packets).str();
}

// Each source differs from a sound one in one respect, and its filter checks the fields which that
// respect touches. The filters are exact about null, empty string and empty array, since a reader
// of the JSON can tell them apart.
TEST(CliInfoJson, EachSourceIsOneObjectWithTheFieldsInfoShows) {
  const std::string dir = test::ScratchDir();
  test::RaHeader titled = Header();
  titled.title = "Caf\xE9";  // Latin-1 in the file, UTF-8 in the output
  // The quotes must come out escaped, or the line would not parse as JSON.
  titled.author = "A \"quoted\" name";
  titled.copyright = "(c) 1999";
  const std::string ra = test::WriteFixture("titled.ra", test::RaFile(titled, test::RandomBytes(100 * 20, 1)));
  const std::string rm =
      test::WriteFixture("whole.rm", Rm(test::FramesToPackets(0, test::RandomBytes(50 * 20, 2), 20)));
  std::vector<test::RmPacket> packets = test::FramesToPackets(0, test::RandomBytes(100 * 20, 3), 20);
  // One packet of 100 gets a version the reader does not take, which makes the one skipped region.
  // It carries 20 ms, so the readable length still rounds to 2.0 s of 2.0 s.
  packets[40].version = 9;
  const std::string broken = test::WriteFixture("broken.rm", Rm(packets));
  // This header keeps the default bit rate instead of the one from Header(), so its filter leaves
  // the duration alone.
  test::RaHeader miscounted;
  miscounted.audioBytes = 100;  // of 800 that follow
  const std::string faulty = test::WriteFixture("faulty.ra", test::RaFile(miscounted, test::RandomBytes(800, 4)));
  test::RaHeader unknown = Header();
  // The header itself is readable, so the object still names the codec beside its error, although
  // the status is 1.
  unknown.codecName = "nosuchcodec";
  const std::string noModule = test::WriteFixture("n.ra", test::RaFile(unknown, ""));
  // The byte FF cannot occur in UTF-8, so a JSON string cannot hold this name as it is. The source
  // field shows U+FFFD (EF BF BD) in its place, and source_base64 keeps the exact bytes.
  const std::string odd = dir + "/odd\xFF.ra";
  test::WriteWholeFile(odd, test::RaFile(Header(), test::RandomBytes(400, 5)));
  std::string oddBase64;
  // printf %s adds no newline and -w0 stops base64 from wrapping, so the result encodes the path's
  // bytes alone and fits into the filter on one line.
  ASSERT_EQ(test::RunCommand("printf %s " + Quote(odd) + " | base64 -w0", &oddBase64), 0);

  // Comparing the whole array fixes the number and order of the forms as well as their values. It
  // fits only 8000 Hz mono sources: stereo keeps the rate and doubles the channels, cd is 44100 Hz
  // stereo.
  const std::string forms8000Mono =
      "[.forms[] | [.mode, .sample_rate, .channels, .bits, .default]] == "
      "[[\"original\",8000,1,16,false],[\"stereo\",8000,2,16,false],[\"cd\",44100,2,16,true]]";
  struct Case {
    std::string source;
    int status;
    std::string filter;  // of the object, `.`
  } const cases[] = {
      {ra, 0,
       ".source == \"" + ra +
           "\" and .codec == \"test\" and .codec_name == null and .sample_rate == 8000 and "
           ".channels == 1 and .bits == 16 and .duration_seconds == 2 and .bit_rate == 8000 and "
           ".file_bytes > 2000 and .title == \"Caf\xC3\xA9\" and .author == \"A \\\"quoted\\\" name\" and "
           ".copyright == \"(c) 1999\" and .comment == \"\" and .header_faults == [] and "
           ".damage == {\"grade\":\"whole\",\"text\":null} and (has(\"error\") | not) and " +
           forms8000Mono},
      {rm, 0, ".codec == \"test\" and .duration_seconds == 1 and .damage.grade == \"whole\" and " + forms8000Mono},
      {broken, 0,
       ".damage == {\"grade\":\"damaged\",\"text\":\"damaged: 1 region skipped, 2.0 s of 2.0 s readable\"} and "
       ".header_faults == []"},
      {faulty, 0,
       ".header_faults == [\"audio byte count wrong\"] and .damage.grade == \"header_fault\" and "
       "(.damage.text | startswith(\"header disagrees with the file (audio byte count wrong)\"))"},
      {noModule, 1,
       ".codec == \"nosuchcodec\" and .codec_name == null and "
       "(.error | endswith(\"n.ra: nosuchcodec: no codec module for this codec\\nDoes not support "
       "decompression.\\nMake sure that you have installed RealAudio or RealAudio Plus Player 5.0\"))"},
      {dir + "/missing.ra", 1,
       "keys == [\"error\",\"source\"] and .error == \"Errror opening file for reading: cannot open " + dir +
           "/missing.ra: No such file or directory\""},
      {odd, 0, ".source == \"" + dir + "/odd\xEF\xBF\xBD.ra\" and .source_base64 == \"" + oddBase64 + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const test::CliRun run = test::RunCli("info --json " + Quote(c.source));
    EXPECT_EQ(run.status, c.status) << run.err;
    // Failures are told in the object's error field, so standard error stays empty even where the
    // status is 1.
    EXPECT_EQ(run.err, "");
    // The missing codec's error text has line breaks of its own; they must be escaped inside the
    // string for the object to stay on one line.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_TRUE(JqHolds(run.out, ".[0] | " + c.filter)) << run.out;
  }
}

// One line a source in the order given; a source that fails does not stop
// the others, and the status says that one did.
TEST(CliInfoJson, SeveralSourcesGiveOneLineEachAndStatus1WhenOneFails) {
  const std::string dir = test::ScratchDir();
  const std::string a = test::WriteFixture("a.ra", test::RaFile(Header(), test::RandomBytes(400, 6)));
  const std::string b = test::WriteFixture("b.ra", test::RaFile(Header(), test::RandomBytes(800, 7)));
  // The missing file stands in the middle, so b.ra shows that the run went on after the failure.
  const test::CliRun run = test::RunCli("info --json " + Quote(a) + " " + Quote(dir + "/gone.rm") + " " + Quote(b));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // Only the last path component is compared, which keeps the scratch folder out of the filter.
  // The durations are 400 and 800 bytes at 1000 bytes a second; .[0,2] passes over the failed
  // source.
  EXPECT_TRUE(JqHolds(run.out,
                      "length == 3 and [.[] | .source | split(\"/\") | last] == [\"a.ra\",\"gone.rm\",\"b.ra\"] and "
                      "[.[] | has(\"error\")] == [false,true,false] and "
                      "[.[0,2] | .duration_seconds] == [0.4,0.8]"))
      << run.out;
  // The same two good sources without the missing one give 0, so the 1 above came from that file.
  const test::CliRun whole = test::RunCli("info --json " + Quote(a) + " " + Quote(b));
  EXPECT_EQ(whole.status, 0);
}

TEST(CliInfoJson, StandardInputIsNamedSo) {
  const std::string ra = test::WriteFixture("in.ra", test::RaFile(Header(), test::RandomBytes(400, 8)));
  std::string out;
  EXPECT_EQ(test::RunCommand(Quote(test::BinDir() + "tonvert-cli") + " info --json - < " + Quote(ra), &out), 0);
  EXPECT_TRUE(JqHolds(out, ".[0] | .source == \"standard input\" and .codec == \"test\" and .duration_seconds == 0.4"))
      << out;
}

// ffmpeg's own .rm of AC-3: ffprobe and we agree on its length and rates.
TEST(CliInfoJson, FiguresAgreeWithFfprobe) {
  const std::string rm = test::ScratchDir() + "/ffmpeg.rm";
  ASSERT_EQ(test::RunCommand("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:duration=3' -c:a ac3 -b:a 96k "
                             "-ar 48000 -ac 2 -f rm " +
                             Quote(rm)),
            0);
  std::string probed;
  // tostring turns all three values into strings before join, giving one line such as "3.008 48000
  // 2" for sscanf to split.
  ASSERT_EQ(test::RunCommand("ffprobe -v error -of json -show_entries format=duration:stream=sample_rate,channels " +
                                 Quote(rm) +
                                 " | jq -r '[.format.duration, .streams[0].sample_rate, "
                                 ".streams[0].channels] | map(tostring) | join(\" \")'",
                             &probed),
            0);
  double duration = 0;
  int rate = 0;
  int channels = 0;
  // Stopping here keeps the zeros set above from being compared as if ffprobe had reported them.
  ASSERT_EQ(std::sscanf(probed.c_str(), "%lf %d %d", &duration, &rate, &channels), 3) << probed;
  const test::CliRun run = test::RunCli("info --json " + Quote(rm));
  EXPECT_EQ(run.status, 0) << run.err;
  char filter[400];
  // The pipe binds loosest inside the parentheses, so fabs takes the difference, not the printed
  // duration. Printing three decimals shifts the value by at most 0.0005 s, within the 0.002 s
  // allowed. An AC-3 frame of 1536 samples lasts 32 ms at 48000 Hz, so a length wrong by a single
  // frame still fails.
  std::snprintf(filter, sizeof filter,
                ".[0] | .codec == \"dnet\" and .codec_name == \"RealAudio 3.0, AC-3\" and .sample_rate == %d and "
                ".channels == %d and "
                "(.duration_seconds - %.3f | fabs) < 0.002",
                rate, channels, duration);
  EXPECT_TRUE(JqHolds(run.out, filter)) << run.out << probed;
}

}  // namespace
}  // namespace tonvert
