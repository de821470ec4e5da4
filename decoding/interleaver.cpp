/*
 * Compares the stream's interleaver name exactly, case included, so an unmatched name answers
 * false to both.
 */
#include "decoding/interleaver.h"

#include <cstring>

namespace tonvert {

bool UsesGenericInterleaver(const StreamInfo& info) { return std::strcmp(info.interleaverId, "genr") == 0; }

bool HasVariableFrames(const StreamInfo& info) {
  return std::strcmp(info.interleaverId, "vbrs") == 0 || std::strcmp(info.interleaverId, "vbrf") == 0;
}

}  // namespace tonvert
