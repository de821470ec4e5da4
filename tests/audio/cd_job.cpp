/*
 * Runs one whole conversion from fixture to WAV file inside the test process and blocks until the
 * job ends, so that a test can compare the bytes written.
 */
#include "tests/audio/cd_job.h"

#include <gtest/gtest.h>

#include "decoding/codec_binding.h"
#include "engine/conversion_job.h"
#include "core/conversion_state.h"
#include "tests/support/fixture_writer.h"
#include "tests/support/job_wait.h"
#include "tests/support/test_paths.h"

namespace tonvert::test {

std::string ConvertForCdInProcess(const std::string& name, const std::string& source) {
  SetCodecFolder(CodecDir().c_str());
  // Static because State() still holds the owner's address after this function returns, and the
  // job is handed the address of the other.
  static OwnerWindow noOwner{nullptr, nullptr};
  static ProgressControl noProgress{nullptr, [](void*, int) {}};
  State().ownerWindow = &noOwner;
  SetOutputMode(OutputMode::ResampleForCD);
  const std::string destination = ScratchDir() + "/" + name + ".wav";
  EXPECT_TRUE(
      StartConversion(WriteFixture(name, source).c_str(), destination.c_str(), &noProgress, OutputSink::FileQuiet));
  EXPECT_TRUE(WaitForJobEnd());
  EXPECT_EQ(State().lastError, kNoError);
  return ReadWholeFile(destination);
}

}  // namespace tonvert::test
