// The record through which a batch's child tells its outcome: written and
// read back whole, whatever the paths and messages hold; anything else is
// not taken for one.
#include "cli/outcome_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace tonvert::cli {
namespace {

TEST(OutcomeRecord, ReadsBackWhatItWrote) {
  OutcomeRecord damaged;
  damaged.source = "in/a \"quoted\" \\ name\twith\ttabs.ra";
  damaged.output = "out/caf\xc3\xa9\nnewline.wav";
  damaged.status = OutcomeStatus::Damaged;
  damaged.message = "damaged: 3 regions skipped, 15.2 s of 20.0 s converted";
  damaged.seconds = 15.25;
  damaged.lostSeconds = 4.75;
  damaged.skippedBytes = 5000000000ull;  // past 32 bits
  damaged.elapsed = 0.5;
  OutcomeRecord failed;
  failed.source = "x.ra";
  failed.output = "x.wav";
  failed.status = OutcomeStatus::Failed;
  failed.code = 105;
  OutcomeRecord stopped{.source = "s.rm", .output = "s.wav", .status = OutcomeStatus::Stopped};
  for (const OutcomeRecord& record : {damaged, failed, stopped}) {
    const std::string line = FormatOutcomeRecord(record);
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    OutcomeRecord read;
    ASSERT_TRUE(ParseOutcomeRecord(line, read)) << line;
    EXPECT_EQ(read.source, record.source);
    EXPECT_EQ(read.output, record.output);
    EXPECT_EQ(read.status, record.status);
    EXPECT_EQ(read.code, record.code);
    EXPECT_EQ(read.message, record.message);
    EXPECT_DOUBLE_EQ(read.seconds, record.seconds);
    EXPECT_DOUBLE_EQ(read.lostSeconds, record.lostSeconds);
    EXPECT_EQ(read.skippedBytes, record.skippedBytes);
    EXPECT_DOUBLE_EQ(read.elapsed, record.elapsed);
  }
  EXPECT_EQ(FormatOutcomeRecord(failed),
            "{\"source\":\"x.ra\",\"output\":\"x.wav\",\"status\":\"failed\",\"code\":105,\"message\":null,"
            "\"seconds\":0.000,\"lost_seconds\":0.000,\"skipped_bytes\":0,\"elapsed\":0.000}");
}

// Path bytes that are no UTF-8 (a Latin-1 name, a cut sequence, an encoded
// surrogate) become lone surrogates U+DC80-U+DCFF: the line stays JSON, and
// the bytes come back as they were; UTF-8 and DEL pass as they are meant.
TEST(OutcomeRecord, BytesThatAreNoUtf8StayJsonAndComeBack) {
  struct Case {
    std::string bytes;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{{"caf\xe9.ra", "caf\\udce9.ra"},
                                         {"\xc3\xa9\xf0\x9f\x8e\xb5.ra", "\xc3\xa9\xf0\x9f\x8e\xb5.ra"},
                                         {"cut\xe2\x82", "cut\\udce2\\udc82"},
                                         {"\xed\xa0\x80", "\\udced\\udca0\\udc80"},
                                         {"\xc0\xaf\x7f", "\\udcc0\\udcaf\\u007f"}}) {
    const OutcomeRecord record{.source = c.bytes, .output = "o.wav"};
    const std::string line = FormatOutcomeRecord(record);
    EXPECT_EQ(line.substr(0, line.find("\",\"output")), "{\"source\":\"" + c.written) << c.bytes;
    OutcomeRecord read;
    ASSERT_TRUE(ParseOutcomeRecord(line, read)) << line;
    EXPECT_EQ(read.source, c.bytes);
  }
}

TEST(OutcomeRecord, RefusesWhatIsNotOne) {
  const std::string good = FormatOutcomeRecord({.source = "a.ra", .output = "a.wav"});
  OutcomeRecord read;
  ASSERT_TRUE(ParseOutcomeRecord(good, read));
  for (const std::string& text :
       {std::string(), std::string("damaged: a.ra"), good.substr(0, good.size() - 1), good + "x",
        std::string("{\"source\":\"a\"}"), good.substr(0, good.find("failed")) + "broken" + good.substr(good.find("failed") + 6)}) {
    EXPECT_FALSE(ParseOutcomeRecord(text, read)) << text;
  }
}

}  // namespace
}  // namespace tonvert::cli
