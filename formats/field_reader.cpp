#include "formats/field_reader.h"

#include <cstring>

#include "core/error_code.h"
#include "platform/file.h"

namespace tonvert {
namespace {

// Reads exactly count bytes; a short read or a device error is error kErrReadFile.
bool ReadExactly(platform::File* file, uint8_t* bytes, size_t count) {
  size_t delivered = 0;
  if (platform::FileRead(file, bytes, count, &delivered) != platform::FileStatus::Ok || delivered != count) {
    SetLastError(kErrReadFile);
    return false;
  }
  return true;
}

}  // namespace

uint16_t BE16At(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

uint32_t BE32At(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint32_t LE32At(const uint8_t* bytes) {
  return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

bool ReadBytes(platform::File* file, uint8_t* bytes, size_t count) { return ReadExactly(file, bytes, count); }

bool ReadBE16(platform::File* file, uint16_t& value) {
  uint8_t b[2];
  if (!ReadExactly(file, b, 2)) return false;
  value = BE16At(b);
  return true;
}

bool ReadBE32(platform::File* file, uint32_t& value) {
  uint8_t b[4];
  if (!ReadExactly(file, b, 4)) return false;
  value = BE32At(b);
  return true;
}

bool ReadLE32(platform::File* file, uint32_t& value) {
  uint8_t b[4];
  if (!ReadExactly(file, b, 4)) return false;
  value = LE32At(b);
  return true;
}

bool ReadByte(platform::File* file, uint8_t& value) { return ReadExactly(file, &value, 1); }

bool ReadText(platform::File* file, char (&field)[kTextFieldSize]) {
  field[0] = '\0';
  uint8_t length = 0;
  if (!ReadByte(file, length)) return false;
  if (length == 0) return true;
  size_t delivered = 0;
  // A body cut short by the end of the file is accepted as far as it arrived.
  if (platform::FileRead(file, field, length, &delivered) != platform::FileStatus::Ok || delivered == 0) {
    field[0] = '\0';
    SetLastError(kErrReadFile);
    return false;
  }
  field[delivered] = '\0';
  return true;
}

}  // namespace tonvert
