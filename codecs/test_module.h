// Controls of the test codec module (ra32test.so and its variants), looked up
// by name by tests that load the module themselves.
#pragma once

#include <stdint.h>

#include "codecs/ra_codec_abi.h"

extern "C" {

// How often each entry point was called since the module was loaded (or since
// TestModuleReset), and what it was last given.
struct TestModuleCounts {
  uint32_t initDecoder;
  uint32_t setFlavor;
  uint32_t decode;
  uint32_t freeDecoder;
  uint32_t decodeWhileFree;  // Decode calls outside InitDecoder ... FreeDecoder
  uint32_t lastFlavor;
  uint32_t lastInLength;
  uint32_t lastFlags;
  CodecFormat lastFormat;  // as InitDecoder found it
};

typedef void (*TestModuleGetCountsFn)(TestModuleCounts* counts);
typedef void (*TestModuleResetFn)(void);
// refuseInit nonzero: every following InitDecoder returns nonzero.
typedef void (*TestModuleControlFn)(uint32_t refuseInit);
// The decodeNumber-th Decode call after the next InitDecoder (1 the first;
// 0 none) waits until TestModuleRelease, 20 s at most.
typedef void (*TestModuleHoldAtFn)(uint32_t decodeNumber);
typedef void (*TestModuleReleaseFn)(void);
}

// Environment, for tests that run the module in another process:
//   TONVERT_TEST_CODEC_REFUSE   set and not "0": InitDecoder refuses.
//   TONVERT_TEST_CODEC_LOG      a file path: each call appends one line,
//                               "InitDecoder <rate> <bits> <channels>",
//                               "SetFlavor <flavor>", "Decode <inLength>",
//                               "FreeDecoder".
//   TONVERT_TEST_CODEC_FAULTS   set and not "0": Decode aborts the process
//                               on a frame that begins with "crash" and
//                               sleeps for 60 s on one that begins with "hang".
