#include "tests/fuzz/fuzz_file.h"

#include <unistd.h>

#include <cstdio>

namespace tonvert::fuzz {

const std::string& WriteInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tonvert-fuzz-" + std::to_string(getpid()) + ".bin";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}

}  // namespace tonvert::fuzz
