// Fuzz target: the output-path builder. The input is a source path and a
// destination folder separated by the first zero byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/output_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string source = input.substr(0, split);
  const std::string folder = split == std::string::npos ? std::string() : input.substr(split + 1);
  const std::string path = tonvert::BuildOutputPath(source, folder);

  const size_t slash = source.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t stemStart = std::min(source.find_first_not_of('.', nameStart), source.size());
  const std::string name = source.substr(nameStart, source.find('.', stemStart) - nameStart) + ".wav";
  // The file name keeps its leading dots and what comes before its next dot, and gains ".wav".
  if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) __builtin_trap();
  const std::string folderPart = path.substr(0, path.size() - name.size());
  if (folder.empty()) {
    if (folderPart != source.substr(0, nameStart)) __builtin_trap();  // beside the source
  } else {
    const std::string expected = folder.back() == '/' ? folder : folder + "/";
    if (folderPart != expected) __builtin_trap();  // in the destination folder
  }
  return 0;
}
