/*
 * Turns bytes into Base64 text and back, three bytes to four characters, each group passing
 * through one 24-bit integer with its first byte highest.
 */
#include "engine/base64.h"

#include <cstdint>
#include <utility>

namespace tonvert {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits a character stands for, or -1.
int SixBitsOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t count = bytes.size() - at < 3 ? bytes.size() - at : 3;
    uint32_t group = 0;
    for (size_t i = 0; i < 3; ++i) {
      // Without the cast, a byte from 0x80 up would sign-extend where char is signed and overwrite
      // the bytes already in the group.
      group = (group << 8) | (i < count ? static_cast<uint8_t>(bytes[at + i]) : 0u);
    }
    // `count` bytes need count + 1 characters: the single byte 0x4D gives indices 19 and 16, so
    // "TQ==".
    for (size_t i = 0; i < 4; ++i) {
      text += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
  }
  return text;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  std::string decoded;
  decoded.reserve(text.size() / 4 * 3);
  for (size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    // Only the last group may be padded; an earlier '=' reaches SixBitsOf, which rejects it.
    const size_t padding = last ? (text[at + 3] == '=' ? 1 : 0) + (text[at + 2] == '=' ? 1 : 0) : 0;
    if (padding == 1 && text[at + 3] != '=') return false;  // "x=y": padding only at the end
    uint32_t group = 0;
    for (size_t i = 0; i < 4; ++i) {
      const int bits = i < 4 - padding ? SixBitsOf(text[at + i]) : 0;
      if (bits < 0) return false;
      group = (group << 6) | static_cast<uint32_t>(bits);
    }
    for (size_t i = 0; i < 3 - padding; ++i) decoded += static_cast<char>((group >> (16 - 8 * i)) & 0xFF);
  }
  // Assigned only here, so a refused text leaves the caller's `bytes` as it was.
  bytes = std::move(decoded);
  return true;
}

}  // namespace tonvert
