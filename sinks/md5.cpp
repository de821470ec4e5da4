#include "sinks/md5.h"

#include <openssl/evp.h>

#include <new>

namespace tonvert {

Md5::Md5() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(context_);
    throw std::bad_alloc();
  }
}

Md5::~Md5() { EVP_MD_CTX_free(context_); }

// MD5 over memory it was given cannot fail once the digest is set up.
void Md5::Update(const uint8_t* bytes, size_t count) { EVP_DigestUpdate(context_, bytes, count); }

void Md5::Final(uint8_t digest[16]) {
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_, digest, &length);
}

}  // namespace tonvert
