// Marks the plain C entry points that a codec module exports; everything else
// in a module stays hidden.
#pragma once

#define RA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
