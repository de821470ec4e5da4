/*
 * Reads fixed-size numbers, raw bytes and length-prefixed texts from the file's current position.
 * The multi-byte number readers fill a local array through ReadExactly and decode it with the same
 * At functions that serve bytes already in memory, so a short read never reaches the caller's
 * value.
 */
#include "formats/field_reader.h"

#include <cstring>

#include "platform/file.h"

namespace tonvert {
namespace {

// Reads exactly count bytes; a short read or a device error is kErrReadFile.
ErrorCode ReadExactly(platform::File* file, uint8_t* bytes, size_t count) {
  size_t delivered = 0;
  if (platform::FileRead(file, bytes, count, &delivered) != platform::FileStatus::Ok || delivered != count) {
    return kErrReadFile;
  }
  return kNoError;
}

}  // namespace

uint16_t BE16At(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

uint32_t BE32At(const uint8_t* bytes) {
  // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would
  // overflow at 24 bits.
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint32_t LE32At(const uint8_t* bytes) {
  // The bytes 2E 52 4D 46, ".RMF", give 0x464D522E.
  return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

ErrorCode ReadBytes(platform::File* file, uint8_t* bytes, size_t count) { return ReadExactly(file, bytes, count); }

ErrorCode ReadBE16(platform::File* file, uint16_t& value) {
  uint8_t b[2];
  if (const ErrorCode code = ReadExactly(file, b, 2)) return code;
  value = BE16At(b);
  return kNoError;
}

ErrorCode ReadBE32(platform::File* file, uint32_t& value) {
  uint8_t b[4];
  if (const ErrorCode code = ReadExactly(file, b, 4)) return code;
  value = BE32At(b);
  return kNoError;
}

ErrorCode ReadLE32(platform::File* file, uint32_t& value) {
  uint8_t b[4];
  if (const ErrorCode code = ReadExactly(file, b, 4)) return code;
  value = LE32At(b);
  return kNoError;
}

ErrorCode ReadByte(platform::File* file, uint8_t& value) { return ReadExactly(file, &value, 1); }

ErrorCode ReadText(platform::File* file, char (&field)[kTextFieldSize]) {
  field[0] = '\0';
  uint8_t length = 0;
  if (const ErrorCode code = ReadByte(file, length)) return code;
  // An empty text has to return here, since the read below treats zero delivered bytes as a
  // failure.
  if (length == 0) return kNoError;
  size_t delivered = 0;
  // A body cut short by the end of the file is accepted as far as it arrived.
  if (platform::FileRead(file, field, length, &delivered) != platform::FileStatus::Ok || delivered == 0) {
    field[0] = '\0';
    return kErrReadFile;
  }
  // The length byte limits delivered to 255, which leaves room for the terminator.
  field[delivered] = '\0';
  return kNoError;
}

}  // namespace tonvert
