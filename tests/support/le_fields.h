#pragma once
// Little-endian fields of a file read into a string (WAV headers and sizes).

#include <cstddef>
#include <cstdint>
#include <string>

namespace tonvert::test {

inline uint32_t Le32At(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(offset + i));
  return value;
}

inline uint16_t Le16At(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) | static_cast<uint8_t>(bytes.at(offset + 1))
                                                                            << 8);
}

}  // namespace tonvert::test
