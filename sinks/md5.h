#pragma once
// MD5 of a byte stream, fed in pieces of any size: the sum FLAC's STREAMINFO
// holds of the samples when the samples are encoded by more than one encoder.

#include <cstddef>
#include <cstdint>

namespace tonvert {

class Md5 {
 public:
  Md5();
  void Update(const uint8_t* bytes, size_t count);
  // The 16 bytes of the sum; the object takes no more bytes after it.
  void Final(uint8_t digest[16]);

 private:
  void Block(const uint8_t* block);

  uint32_t state_[4];
  uint64_t length_ = 0;  // bytes taken
  uint8_t pending_[64] = {};
  size_t pendingBytes_ = 0;
};

}  // namespace tonvert
