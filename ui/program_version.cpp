/*
 * Returns the version text defined at build time, or "0" without one.
 */
#include "ui/program_version.h"

#ifndef TONVERT_VERSION
#define TONVERT_VERSION "0"
#endif

const char* ProgramVersion() { return TONVERT_VERSION; }
