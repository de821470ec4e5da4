// The record through which a batch's child tells its outcome: written and
// read back whole, whatever the paths and messages hold; anything else is
// not taken for one.
#include "cli/outcome_record.h"

#include <gtest/gtest.h>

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
