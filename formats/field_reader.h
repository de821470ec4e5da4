#pragma once
// Big-endian field readers. Each takes one field at the file's current
// position; a field that cannot be read completely returns kErrReadFile,
// leaving the result untouched, and kNoError otherwise.

#include <cstddef>
#include <cstdint>

#include "core/error_code.h"
#include "core/stream_info.h"

namespace platform {
struct File;
}

namespace tonvert {

[[nodiscard]] ErrorCode ReadBE16(platform::File* file, uint16_t& value);
[[nodiscard]] ErrorCode ReadBE32(platform::File* file, uint32_t& value);
[[nodiscard]] ErrorCode ReadLE32(platform::File* file, uint32_t& value);  // four-character ids, in file order
[[nodiscard]] ErrorCode ReadByte(platform::File* file, uint8_t& value);
// A length byte n, then n bytes, stored with a zero byte after them.
[[nodiscard]] ErrorCode ReadText(platform::File* file, char (&field)[kTextFieldSize]);
// Exactly count bytes (a record of several fields read at once).
[[nodiscard]] ErrorCode ReadBytes(platform::File* file, uint8_t* bytes, size_t count);

// Big-endian fields of bytes already read.
uint16_t BE16At(const uint8_t* bytes);
uint32_t BE32At(const uint8_t* bytes);
// A four-character id of bytes already read, in file order.
uint32_t LE32At(const uint8_t* bytes);

}  // namespace tonvert
