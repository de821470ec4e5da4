/*
 * Takes source text to WAV bytes through two files on disk, the fixture and a scratch output named
 * after it.
 */
#include "tests/audio/cd_job.h"

#include <gtest/gtest.h>

#include "decoding/codec_binding.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_harness.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {

std::string ConvertForCdInProcess(const std::string& name, const std::string& source) {
  SetCodecFolder(CodecDir().c_str());
  const std::string destination = ScratchDir() + "/" + name + ".wav";
  FrontEndRecord record;
  // A failed expectation doesn't return, so the destination is read even after a failed job.
  EXPECT_TRUE(
      RunJob(WriteFixture(name, source), destination, OutputSink::FileQuiet, OutputMode::ResampleForCD, record));
  EXPECT_EQ(FrontEnd().jobResult.code, kNoError);
  return ReadWholeFile(destination);
}

}  // namespace tonvert::test
