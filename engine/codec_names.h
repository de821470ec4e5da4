#pragma once
// The codecs the program knows by name: the code a stream names and what
// people call it.

#include <string>

namespace tonvert {

struct CodecName {
  const char* code;      // codecName as stored ("cook")
  const char* readable;  // "RealAudio G2"
};

// The entry for `code`, or nullptr for a codec the table does not know.
const CodecName* FindCodecName(const char* code);

// "cook (RealAudio G2)"; the code alone for a codec the table does not know.
std::string CodecWithReadableName(const char* code);

}  // namespace tonvert
