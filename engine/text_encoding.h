#pragma once
// Texts in RealAudio files are Windows-1252 bytes; the front ends show them
// as UTF-8.

#include <string>

namespace tonvert {

std::string Windows1252ToUtf8(const std::string& bytes);

}  // namespace tonvert
