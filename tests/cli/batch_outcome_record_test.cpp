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
// surrogate, an overlong form) become U+FFFD each, so that the line is valid
// UTF-8 for every parser, and the exact bytes go into the path's _base64
// field, from which they come back; UTF-8 and DEL pass as they are meant,
// without one.
TEST(OutcomeRecord, BytesThatAreNoUtf8BecomeUFFFDWithTheExactBytesBeside) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string bytes;
    std::string written;
    std::string base64;  // empty: no such field
  };
  for (const Case& c : std::vector<Case>{{"caf\xe9.ra", "caf" + fffd + ".ra", "Y2Fm6S5yYQ=="},
                                         {"\xc3\xa9\xf0\x9f\x8e\xb5.ra", "\xc3\xa9\xf0\x9f\x8e\xb5.ra", ""},
                                         {"cut\xe2\x82", "cut" + fffd + fffd, "Y3V04oI="},
                                         {"\xed\xa0\x80", fffd + fffd + fffd, "7aCA"},
                                         {"\xc0\xaf\x7f", fffd + fffd + "\\u007f", "wK9/"},
                                         {"x\xff.ra", "x" + fffd + ".ra", "eP8ucmE="}}) {
    for (const bool inOutput : {false, true}) {
      const std::string key = inOutput ? "output" : "source";
      const OutcomeRecord record{.source = inOutput ? "s.ra" : c.bytes, .output = inOutput ? c.bytes : "o.wav"};
      const std::string line = FormatOutcomeRecord(record);
      const size_t at = line.find("\"" + key + "\":\"");
      ASSERT_NE(at, std::string::npos) << line;
      const std::string field = "\"" + key + "\":\"" + c.written + "\"";
      const std::string exact = c.base64.empty() ? "" : ",\"" + key + "_base64\":\"" + c.base64 + "\"";
      EXPECT_EQ(line.substr(at, field.size() + exact.size() + 1), field + exact + ",") << c.bytes;
      OutcomeRecord read;
      ASSERT_TRUE(ParseOutcomeRecord(line, read)) << line;
      EXPECT_EQ(inOutput ? read.output : read.source, c.bytes);
    }
  }
  // Two names that differ only in such a byte stay two.
  EXPECT_NE(FormatOutcomeRecord({.source = "x\xfe.ra"}), FormatOutcomeRecord({.source = "x\xff.ra"}));
}

TEST(OutcomeRecord, RefusesWhatIsNotOne) {
  const std::string good = FormatOutcomeRecord({.source = "a.ra", .output = "a.wav"});
  OutcomeRecord read;
  ASSERT_TRUE(ParseOutcomeRecord(good, read));
  for (const std::string& text : {std::string(), std::string("damaged: a.ra"), good.substr(0, good.size() - 1),
                                  good + "x", std::string("{\"source\":\"a\"}"),
                                  good.substr(0, good.find("failed")) + "broken" + good.substr(good.find("failed") + 6),
                                  good.substr(0, good.size() - 1) + ",\"source_base64\":\"a=b=\"}"}) {
    EXPECT_FALSE(ParseOutcomeRecord(text, read)) << text;
  }
}

}  // namespace
}  // namespace tonvert::cli
