// tonvert-cli batch over an archive, run as a program: a tree of odd names
// searched and mirrored, a rerun that converts only what is missing, file
// lists (lines and NUL-separated, from a file and standard input), parts of
// a list, the plan of a dry run, and the JSON Lines report.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/outcome_record.h"
#include "tests/cli/cli_run.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tonvert {
namespace {

using cli::OutcomeRecord;
using cli::OutcomeStatus;
using test::CliRun;
using test::Quote;

// Two 20-byte frames of 16-bit mono for ra32test.so, different for each seed.
std::string SmallRa(uint32_t seed) {
  test::RaHeader header;
  header.codecName = "test";
  return test::RaFile(header, test::RandomBytes(40, seed));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<OutcomeRecord> ReportOf(const std::string& path) {
  std::vector<OutcomeRecord> records;
  for (const std::string& line : Lines(test::ReadWholeFile(path))) {
    OutcomeRecord record;
    EXPECT_TRUE(cli::ParseOutcomeRecord(line, record)) << line;
    records.push_back(record);
  }
  return records;
}

// Every line of the report is JSON to a reader that knows nothing of ours.
void ExpectJsonLines(const std::string& path, size_t count) {
  std::string out;
  const int status = test::RunCommand(
      "python3 -c 'import json,sys; print(sum(1 for l in open(sys.argv[1], \"rb\") if json.loads(l)))' " + Quote(path),
      &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, std::to_string(count) + "\n");
}

// The WAV file `convert` alone writes for a source.
std::string ConvertAlone(const std::string& source) {
  const std::string wav = test::ScratchDir() + "/alone.wav";
  std::filesystem::remove(wav);
  const CliRun run = test::RunCli("convert -q -o " + Quote(wav) + " -- " + Quote(source));
  EXPECT_EQ(run.status, 0) << run.err;
  return test::ReadWholeFile(wav);
}

// Relative paths of the regular files below a folder.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), folder).string());
  }
  return files;
}

// Sources below the archive and the WAV each takes below the destination.
const std::vector<std::pair<std::string, std::string>> kTree = {
    {"a.ra", "a.wav"},
    {"-lead/x.ra", "-lead/x.wav"},
    {"b/c/y.RA", "b/c/y.wav"},
    {"b/c/y.rm", "b/c/y (2).wav"},                                      // the clash rule per folder, in byte order
    {"caf\xc3\xa9 \xff/song one.rm", "caf\xc3\xa9 \xff/song one.wav"},  // no UTF-8 after the accent
    {"with space/new\nline.ra", "with space/new\nline.wav"},
};

std::string MakeTree(const std::string& arc) {
  uint32_t seed = 1;
  for (const auto& [source, wav] : kTree) {
    std::filesystem::create_directories(std::filesystem::path(arc + "/" + source).parent_path());
    test::WriteWholeFile(arc + "/" + source, SmallRa(seed++));
  }
  std::filesystem::create_directory_symlink("..", arc + "/b/loop");
  return arc;
}

TEST(ArchiveBatch, ATreeOfOddNamesIsMirroredReportedAndResumed) {
  const std::string dir = test::ScratchDir();
  const std::string arc = MakeTree(dir + "/arc");
  const std::string out = dir + "/out";
  const std::string report = dir + "/report.jsonl";

  const CliRun first =
      test::RunCli("batch -r --jobs 3 --dest " + Quote(out) + " --report " + Quote(report) + " " + Quote(arc));
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  std::set<std::string> expected;
  for (const auto& [source, wav] : kTree) {
    expected.insert(wav);
    EXPECT_EQ(test::ReadWholeFile(out + "/" + wav), ConvertAlone(arc + "/" + source)) << wav;
  }
  EXPECT_EQ(FilesBelow(out), expected);
  ExpectJsonLines(report, kTree.size());
  std::map<std::string, OutcomeRecord> bySource;
  for (const OutcomeRecord& record : ReportOf(report)) bySource[record.source] = record;
  ASSERT_EQ(bySource.size(), kTree.size());
  for (const auto& [source, wav] : kTree) {
    const OutcomeRecord& record = bySource[arc + "/" + source];
    EXPECT_EQ(record.output, out + "/" + wav);
    EXPECT_EQ(record.status, OutcomeStatus::Written);
    EXPECT_GT(record.seconds, 0);
  }

  // An interrupted run: two WAV files missing, one that is there must stay as it is.
  std::filesystem::remove(out + "/b/c/y.wav");
  std::filesystem::remove(out + "/" + kTree[5].second);
  test::WriteWholeFile(out + "/a.wav", "kept as it is");
  std::filesystem::remove(report);
  const CliRun rerun =
      test::RunCli("batch -r --skip-existing --dest " + Quote(out) + " --report " + Quote(report) + " " + Quote(arc));
  EXPECT_EQ(rerun.status, 0) << rerun.out << rerun.err;
  EXPECT_EQ(test::ReadWholeFile(out + "/a.wav"), "kept as it is");
  EXPECT_EQ(FilesBelow(out), expected);
  const std::vector<std::string> lines = Lines(rerun.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "6 files: 2 written, 0 damaged, 0 failed, 4 skipped");
  EXPECT_EQ(lines[0], arc + "/a.ra -> " + out + "/a.wav: skipped (it exists already)");
  size_t written = 0;
  for (const OutcomeRecord& record : ReportOf(report)) written += record.status == OutcomeStatus::Written ? 1 : 0;
  EXPECT_EQ(written, 2u);
  ExpectJsonLines(report, kTree.size());

  // With nothing missing it converts nothing; a failure still counts.
  test::WriteWholeFile(arc + "/b/fake.ra", "not RealAudio");
  const CliRun withFailure = test::RunCli("batch -rq --skip-existing --dest " + Quote(out) + " " + Quote(arc));
  EXPECT_EQ(withFailure.status, 1);
  EXPECT_EQ(Lines(withFailure.out).size(), 2u) << withFailure.out;  // the failure and the summary
  EXPECT_EQ(Lines(withFailure.out).back(), "7 files: 0 written, 0 damaged, 1 failed, 6 skipped");
}

// A list from find -print0 on standard input, a name with a line end in it;
// a list of lines from a file; each relative path keeps its folders below
// --dest, "./" dropped and ".." refused.
TEST(ArchiveBatch, FileListsKeepTheirFolderPartsBelowTheDestination) {
  const std::string dir = test::ScratchDir();
  std::filesystem::create_directories(dir + "/many/deep");
  test::WriteWholeFile(dir + "/many/f01.ra", SmallRa(1));
  test::WriteWholeFile(dir + "/many/deep/new\nline.ra", SmallRa(2));
  test::WriteWholeFile(dir + "/other.ra", SmallRa(3));
  const std::string cli = Quote(test::BinDir() + "tonvert-cli");

  std::string out;
  int status = test::RunCommand("cd " + Quote(dir) + " && find ./many -name '*.ra' -print0 | " + cli +
                                    " batch -q -0 --files-from - --dest NUL 2>&1",
                                &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(FilesBelow(dir + "/NUL"), (std::set<std::string>{"many/f01.wav", "many/deep/new\nline.wav"}));
  EXPECT_EQ(test::ReadWholeFile(dir + "/NUL/many/deep/new\nline.wav"), ConvertAlone(dir + "/many/deep/new\nline.ra"));

  test::WriteWholeFile(dir + "/list.txt", "many/f01.ra\n../x/other.ra\n\n" + dir + "/other.ra");
  const CliRun lines = test::RunCli("batch --files-from list.txt --dest LINES", dir);
  EXPECT_EQ(lines.status, 1);
  EXPECT_NE(lines.out.find("../x/other.ra: failed: a listed path with '..' cannot be placed below the --dest folder\n"),
            std::string::npos)
      << lines.out;
  EXPECT_EQ(FilesBelow(dir + "/LINES"), (std::set<std::string>{"many/f01.wav", dir.substr(1) + "/other.wav"}));

  const CliRun missing = test::RunCli("batch --files-from nothing-here.txt", dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tonvert-cli: nothing-here.txt: the file list cannot be read: No such file or directory\n");
}

// One list split on three machines writes what one machine writes, each
// file once; a part that gets no file of a list is no failure.
// A list converts each file once, however it is written ("./", "//");
// ".." is not resolved, since a link before it may lead anywhere.
TEST(ArchiveBatch, AFileListedTwiceIsConvertedOnce) {
  const std::string dir = test::ScratchDir();
  std::filesystem::create_directories(dir + "/in/sub");
  test::WriteWholeFile(dir + "/a.ra", SmallRa(1));
  test::WriteWholeFile(dir + "/in/b.ra", SmallRa(2));
  test::WriteWholeFile(dir + "/list", "a.ra\na.ra\n./a.ra\nin/b.ra\n.//in/./b.ra\nin//b.ra\n");
  const CliRun run = test::RunCli("batch --files-from list", dir);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "a.ra -> a.wav: written\nin/b.ra -> in/b.wav: written\n2 files: 2 written, 0 damaged, 0 failed\n");
  EXPECT_EQ(test::FolderEntries(dir), (std::vector<std::string>{"a.ra", "a.wav", "in", "list"}));

  test::WriteWholeFile(dir + "/nul", std::string("a.ra\0./a.ra\0", 12));
  const CliRun nul = test::RunCli("batch -n -f -0 --files-from nul", dir);
  EXPECT_EQ(nul.out.rfind("a.ra -> a.wav: would be replaced\n1 file: ", 0), 0u) << nul.out;
}

// What can refuse a batch is looked at before anything is made: a list of
// NUL-ended names read as lines, a list that cannot be read; the --dest
// folder and the report's folder are not made then.
TEST(ArchiveBatch, ARefusedBatchMakesNothingAndTheReportsFolderIsMade) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/a.ra", SmallRa(1));
  test::WriteWholeFile(dir + "/nul", std::string("a.ra\0a.ra\0", 10));
  struct Case {
    const char* list;
    const char* said;
  } cases[] = {
      {"nul",
       "tonvert-cli: nul: the file list cannot be read: it holds NUL bytes; give -0 for a list of NUL-ended "
       "names (find -print0)\n"},
      {"missing", "tonvert-cli: missing: the file list cannot be read: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const CliRun run =
        test::RunCli(std::string("batch --files-from ") + c.list + " --dest out/wav --report reports/r.jsonl", dir);
    EXPECT_EQ(run.status, 1) << c.list;
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(test::FolderEntries(dir), (std::vector<std::string>{"a.ra", "nul"})) << c.list;
  }
  // A report that cannot be opened is told before --dest is made.
  const CliRun folderAsReport = test::RunCli("batch -0 --files-from nul --dest out/wav --report .", dir);
  EXPECT_EQ(folderAsReport.status, 1);
  EXPECT_NE(folderAsReport.err.find("the report cannot be opened"), std::string::npos) << folderAsReport.err;
  EXPECT_EQ(test::FolderEntries(dir), (std::vector<std::string>{"a.ra", "nul"}));
  const CliRun run = test::RunCli("batch -q -0 --files-from nul --dest out/wav --report reports/t1/r.jsonl", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReportOf(dir + "/reports/t1/r.jsonl").size(), 1u);
  EXPECT_EQ(test::FolderEntries(dir + "/out/wav"), (std::vector<std::string>{"a.wav"}));
}

TEST(ArchiveBatch, PartsOfOneListTogetherWriteTheWholeBatch) {
  const std::string dir = test::ScratchDir();
  std::string list;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "in/" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".ra";
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    test::WriteWholeFile(dir + "/" + name, SmallRa(static_cast<uint32_t>(i + 10)));
    list += name + "\n";
  }
  list += "./in/0/f0.ra\n";  // listed twice: written once
  test::WriteWholeFile(dir + "/list", list);
  ASSERT_EQ(test::RunCli("batch -q --files-from list --dest whole", dir).status, 0);
  size_t reported = 0;
  for (int part = 1; part <= 3; ++part) {
    const CliRun run = test::RunCli(
        "batch -q --files-from list --dest parts --report report --shard " + std::to_string(part) + "/3", dir);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    reported = ReportOf(dir + "/report").size();
  }
  EXPECT_EQ(reported, 12u);
  const std::set<std::string> whole = FilesBelow(dir + "/whole");
  EXPECT_EQ(whole.size(), 12u);
  EXPECT_EQ(FilesBelow(dir + "/parts"), whole);
  for (const std::string& wav : whole) {
    EXPECT_EQ(test::ReadWholeFile(dir + "/parts/" + wav), test::ReadWholeFile(dir + "/whole/" + wav)) << wav;
  }

  // A refused entry fails in one part only.
  test::WriteWholeFile(dir + "/climbing", "in/0/f0.ra\n../up.ra\nin/1/f1.ra\n");
  size_t refused = 0;
  for (int part = 1; part <= 3; ++part) {
    const CliRun run =
        test::RunCli("batch -n --files-from climbing --dest d --shard " + std::to_string(part) + "/3", dir);
    refused += run.out.find("../up.ra: would fail: ") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(refused, 1u);

  test::WriteWholeFile(dir + "/short", "in/0/f0.ra\n");
  size_t empty = 0;
  for (int part = 1; part <= 4; ++part) {
    const CliRun run = test::RunCli("batch -q -n --files-from short --shard " + std::to_string(part) + "/4", dir);
    EXPECT_EQ(run.status, 0) << run.out;
    empty += run.out.rfind("0 files: ", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(empty, 3u);
}

TEST(ArchiveBatch, ADryRunPrintsThePlanAndWritesNothing) {
  const std::string dir = test::ScratchDir();
  std::filesystem::create_directories(dir + "/in/sub");
  for (const char* name : {"in/new.ra", "in/there.ra", "in/there.rm", "in/sub/deep.ra"}) {
    test::WriteWholeFile(dir + "/" + name, SmallRa(4));
  }
  std::filesystem::create_directories(dir + "/out");
  test::WriteWholeFile(dir + "/out/there.wav", "old");
  const std::set<std::string> before = FilesBelow(dir);
  struct Case {
    const char* option;
    const char* there;  // what becomes of the existing out/there.wav
  };
  for (const Case& c : {Case{"", "would fail (it exists already; give --force or --skip-existing)"},
                        Case{"--force", "would be replaced"}, Case{"--skip-existing", "would be skipped"}}) {
    const CliRun run = test::RunCli(std::string("batch -r --dry-run --dest out ") + c.option + " in", dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("in/new.ra -> out/new.wav: would be written\n") +
                           "in/there.ra -> out/there.wav: " + c.there +
                           "\n"
                           "in/there.rm -> out/there (2).wav: would be written, renamed (its name was taken by an "
                           "earlier file)\n"
                           "in/sub/deep.ra -> out/sub/deep.wav: would be written\n" +
                           "4 files: " +
                           (c.option[0] == '\0'  ? "3 to write, 0 to replace, 0 to skip, 1 to fail"
                            : c.option[2] == 'f' ? "3 to write, 1 to replace, 0 to skip, 0 to fail"
                                                 : "3 to write, 0 to replace, 1 to skip, 0 to fail") +
                           " (nothing was converted)\n");
  }
  EXPECT_EQ(FilesBelow(dir), before);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out/sub"));
}

// Failures carry their code and the user's line; the report grows with each
// run instead of starting again.
TEST(ArchiveBatch, TheReportHoldsFailuresAndIsAppendedTo) {
  const std::string dir = test::ScratchDir();
  test::WriteWholeFile(dir + "/good.ra", SmallRa(5));
  test::WriteWholeFile(dir + "/fake.ra", "RIFF, not RealAudio");
  const std::string report = dir + "/r.jsonl";
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(test::RunCli("batch -qf --dest " + Quote(dir + "/o") + " --report " + Quote(report) + " " +
                           Quote(dir + "/good.ra") + " " + Quote(dir + "/fake.ra"))
                  .status,
              1);
    EXPECT_EQ(ReportOf(report).size(), static_cast<size_t>(2 * run));
  }
  for (const OutcomeRecord& record : ReportOf(report)) {
    if (record.source == dir + "/fake.ra") {
      EXPECT_EQ(record.status, OutcomeStatus::Failed);
      EXPECT_TRUE(record.code.has_value());
      EXPECT_TRUE(record.message.has_value() && !record.message->empty());
    } else {
      EXPECT_EQ(record.status, OutcomeStatus::Written);
      EXPECT_FALSE(record.code.has_value());
    }
  }
  // A folder is no report; a missing folder is made (below).
  const CliRun unwritable = test::RunCli("batch --report " + Quote(dir) + " " + Quote(dir + "/good.ra"));
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("the report cannot be opened"), std::string::npos) << unwritable.err;
}

// Two batches that share one report at once, with lines far longer than a
// stdio buffer (a 40 KB path, in the source, the output and the message):
// each line lands whole, and every one reads.
TEST(ArchiveBatch, LongLinesOfTwoBatchesSharingAReportStayWhole) {
  const std::string dir = test::ScratchDir();
  std::string deep = dir;
  while (deep.size() < 40000) deep += "/" + std::string(200, 'd');
  constexpr int kFiles = 16;
  std::set<std::string> sources;
  for (const char* batch : {"a", "b"}) {
    std::string list;
    for (int i = 0; i < kFiles; ++i) {
      const std::string source = deep + "/" + batch + std::to_string(i) + ".ra";  // missing: each fails
      sources.insert(source);
      list += source + "\n";
    }
    test::WriteWholeFile(dir + "/" + batch + ".list", list);
  }
  const std::string report = dir + "/shared.jsonl";
  const std::string batch = Quote(test::BinDir() + "tonvert-cli") + " batch -q --jobs 4 --report " + Quote(report);
  std::string out;
  ASSERT_EQ(test::RunCommand("(" + batch + " --files-from " + Quote(dir + "/a.list") + " & " + batch +
                                 " --files-from " + Quote(dir + "/b.list") + " & wait) >/dev/null 2>&1; echo done",
                             &out),
            0);
  ExpectJsonLines(report, 2 * kFiles);
  std::set<std::string> reported;
  for (const OutcomeRecord& record : ReportOf(report)) {
    EXPECT_EQ(record.status, OutcomeStatus::Failed);
    reported.insert(record.source);
  }
  EXPECT_EQ(reported, sources);
}

// A name that is not UTF-8 is written as UTF-8 with U+FFFD for each such
// byte, and its exact bytes in source_base64 (and output_base64): Python, jq
// and Perl read every line alike, and two names that differ only in such a
// byte stay two.
TEST(ArchiveBatch, NamesThatAreNoUtf8ReadAlikeInEveryParserAndStayApart) {
  const std::string dir = test::ScratchDir();
  const std::string in = dir + "/in";
  std::filesystem::create_directories(in);
  const std::vector<std::string> names = {"plain.ra", "x\xfe.ra", "x\xff.ra"};
  for (size_t i = 0; i < names.size(); ++i) test::WriteWholeFile(in + "/" + names[i], SmallRa(20 + i));
  const std::string out = dir + "/out";
  const std::string report = dir + "/report.jsonl";
  const CliRun run = test::RunCli("batch -q --dest " + Quote(out) + " --report " + Quote(report) + " " + Quote(in));
  EXPECT_EQ(run.status, 0) << run.out << run.err;

  ExpectJsonLines(report, names.size());
  // Each parser gives the exact names back: the text where there is no
  // base64 field, the base64 otherwise (here as hex, one a line, sorted).
  std::string expected;
  std::set<std::string> hex;
  for (const std::string& name : names) {
    for (const std::string& path : {in + "/" + name, out + "/" + name.substr(0, name.size() - 3) + ".wav"}) {
      std::string digits;
      for (unsigned char c : path) digits += "0123456789abcdef"[c >> 4], digits += "0123456789abcdef"[c & 15];
      hex.insert(digits);
    }
  }
  for (const std::string& digits : hex) expected += digits + "\n";
  const std::string python =
      "python3 -c 'import base64, json, sys\n"
      "rows = [json.loads(line) for line in open(sys.argv[1], \"rb\")]\n"
      "exact = lambda row, key: base64.b64decode(row[key + \"_base64\"]) if key + \"_base64\" in row "
      "else row[key].encode()\n"
      "print(\"\".join(sorted(exact(r, k).hex() + \"\\n\" for r in rows for k in (\"source\", \"output\"))), "
      "end=\"\")' ";
  std::string read;
  EXPECT_EQ(test::RunCommand(python + Quote(report), &read), 0);
  EXPECT_EQ(read, expected);
  // jq reads each line, its text with U+FFFD; the base64 fields keep the names apart.
  EXPECT_EQ(test::RunCommand("jq -r '(.source_base64 // .source), (.output_base64 // .output)' " + Quote(report) +
                                 " | sort -u | wc -l",
                             &read),
            0);
  EXPECT_EQ(read, "6\n");
  EXPECT_EQ(
      test::RunCommand("jq -r .source " + Quote(report) + " | grep -c \"$(printf 'x\\357\\277\\275.ra')\"", &read), 0);
  EXPECT_EQ(read, "2\n");
  EXPECT_EQ(
      test::RunCommand("perl -MJSON::PP -ne 'decode_json($_); $n++; END { print \"$n\\n\" }' " + Quote(report), &read),
      0);
  EXPECT_EQ(read, "3\n");
  // Our own reader gives the bytes too.
  std::set<std::string> sources;
  for (const OutcomeRecord& record : ReportOf(report)) sources.insert(record.source);
  EXPECT_EQ(sources, std::set<std::string>({in + "/" + names[0], in + "/" + names[1], in + "/" + names[2]}));
}

TEST(ArchiveBatch, OptionsThatContradictOrDoNotReadAreUsageErrors) {
  const std::string dir = test::ScratchDir();
  for (const std::string& arguments :
       {"--force --skip-existing " + Quote(dir), "--shard 0/3 " + Quote(dir), "--shard 4/3 " + Quote(dir),
        "--shard 1/0 " + Quote(dir), "--shard 1 " + Quote(dir), "--shard 1/3x " + Quote(dir), "--null " + Quote(dir),
        std::string("--files-from")}) {
    const CliRun run = test::RunCli("batch " + arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_EQ(run.err.rfind("tonvert-cli batch: ", 0), 0u) << arguments << ": " << run.err;
  }
}

}  // namespace
}  // namespace tonvert
