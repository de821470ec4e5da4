/*
 * Gives the build's version text, or "0" when none is defined.
 */
#include "core/program_version.h"

#ifndef TONVERT_VERSION
#define TONVERT_VERSION "0"
#endif

namespace tonvert {

const char* ProgramVersion() { return TONVERT_VERSION; }

}  // namespace tonvert
