#pragma once
// MD5 of a byte stream, fed in pieces of any size: the sum FLAC's STREAMINFO
// holds of the samples when the samples are encoded by more than one encoder.
// The hashing is OpenSSL's.

#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

namespace tonvert {

class Md5 {
 public:
  // Throws std::bad_alloc when OpenSSL cannot set up a digest.
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const uint8_t* bytes, size_t count);
  // The 16 bytes of the sum; the object takes no more bytes after it.
  void Final(uint8_t digest[16]);

 private:
  evp_md_ctx_st* context_;
};

}  // namespace tonvert
