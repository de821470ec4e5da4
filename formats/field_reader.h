#pragma once
// Big-endian field readers. Each takes one field at the file's current
// position; a field that cannot be read completely sets lastError kErrReadFile and
// returns false, leaving the result untouched.

#include <cstddef>
#include <cstdint>

#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

bool ReadBE16(platform::File* file, uint16_t& value);
bool ReadBE32(platform::File* file, uint32_t& value);
bool ReadLE32(platform::File* file, uint32_t& value);  // four-character ids, in file order
bool ReadByte(platform::File* file, uint8_t& value);
// A length byte n, then n bytes, stored with a zero byte after them.
bool ReadText(platform::File* file, char (&field)[kTextFieldSize]);
// Exactly count bytes (a record of several fields read at once).
bool ReadBytes(platform::File* file, uint8_t* bytes, size_t count);

// Big-endian fields of bytes already read.
uint16_t BE16At(const uint8_t* bytes);
uint32_t BE32At(const uint8_t* bytes);
// A four-character id of bytes already read, in file order.
uint32_t LE32At(const uint8_t* bytes);

}  // namespace tonvert
