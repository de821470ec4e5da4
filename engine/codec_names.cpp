/*
 * Looks codec codes up in a fixed table by exact, case-sensitive match, and builds the display
 * text through the same lookup.
 */
#include "engine/codec_names.h"

#include <cstring>

namespace tonvert {
namespace {

constexpr CodecName kCodecNames[] = {
    {"lpcJ", "RealAudio 1.0, 14.4"},  {"28_8", "RealAudio 2.0, 28.8"},  {"dnet", "RealAudio 3.0, AC-3"},
    {"sipr", "RealAudio 4.0, voice"}, {"cook", "RealAudio G2"},         {"atrc", "RealAudio 8, ATRAC3"},
    {"raac", "RealAudio 10, AAC"},    {"racp", "RealAudio 10, HE-AAC"},
};

}  // namespace

// `code` must be a null-terminated string; the entry returned lies in the static table, so it
// stays valid for the whole run.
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
