#include "engine/codec_names.h"

#include <cstring>

namespace tonvert {
namespace {

constexpr CodecName kCodecNames[] = {
    {"lpcJ", "RealAudio 1.0, 14.4", 1995},
    {"28_8", "RealAudio 2.0, 28.8", 1996},
    {"dnet", "RealAudio 3.0, AC-3", 1997},
    {"sipr", "RealAudio 4.0, voice", 1997},
    {"cook", "RealAudio G2", 1998},
    {"atrc", "RealAudio 8, ATRAC3", 2000},
    {"raac", "RealAudio 10, AAC", 2004},
    {"racp", "RealAudio 10, HE-AAC", 2004},
};

}  // namespace

const CodecName* FindCodecName(const char* code) {
  for (const CodecName& entry : kCodecNames) {
    if (std::strcmp(entry.code, code) == 0) return &entry;
  }
  return nullptr;
}

std::string CodecWithReadableName(const char* code) {
  const CodecName* entry = FindCodecName(code);
  return entry == nullptr ? std::string(code) : std::string(code) + " (" + entry->readable + ")";
}

}  // namespace tonvert
