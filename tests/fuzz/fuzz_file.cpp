/*
 * Overwrites one file in /tmp, named by process id so that parallel fuzzers stay apart, and
 * returns its lasting path.
 */
#include "tests/fuzz/fuzz_file.h"

#include <unistd.h>

#include "tests/support/test_paths.h"

namespace tonvert::fuzz {

const std::string& WriteInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tonvert-fuzz-" + std::to_string(getpid()) + ".bin";
  test::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(data), size));
  return path;
}

}  // namespace tonvert::fuzz
