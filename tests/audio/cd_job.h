#pragma once
// Runs a quiet "Resample for CD" conversion job in this process on a fixture
// file decoded by the test codec module.

#include <string>

namespace tonvert::test {

// Writes `source` as a fixture called `name`, converts it with the equalizer
// settings of the test front end (tests/support/job_harness.h) and returns the WAV file's bytes.
std::string ConvertForCdInProcess(const std::string& name, const std::string& source);

}  // namespace tonvert::test
