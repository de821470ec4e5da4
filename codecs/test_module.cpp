/* Test codec module: ra32test.so, and the variants ra32nofree.so (no
 * FreeDecoder) and ra32noflavor.so (no SetFlavor). Built only with the tests.
 *
 * Its output is a fixed function of the input frame, so that a test can tell
 * which bytes made each decoded frame and in which order:
 *
 *   For input byte b at index j (0-based) of the frame, one sample frame, that
 *   is one sample per channel, channels interleaved:
 *     16 bits: channel c's sample is the little-endian word with low byte b
 *              and high byte (j mod 128) + 128 * c; its bytes in the output
 *              are b, (j & 0x7F) | (c << 7).
 *     8 bits:  channel 0's sample is b, channel 1's is b ^ 0xFF.
 *   So a frame of n bytes gives n * channels * bitsPerSample / 8 bytes.
 *
 * A frame that begins with "reject" is refused as a damaged frame would be:
 * it gives nothing, and Decode returns the n sample frames it would have
 * given (every other call returns 0).
 *
 * InitDecoder accepts any sample rate with 8 or 16 bits and 1 or 2 channels,
 * and refuses (returns 1) anything else, or everything once refusal is asked
 * for (TestModuleControl, or TONVERT_TEST_CODEC_REFUSE). The module keeps the
 * CodecFormat pointer and reads the format again in every Decode, as a module
 * may. Decode outside InitDecoder ... FreeDecoder writes nothing and counts
 * the call in decodeWhileFree. With TONVERT_TEST_CODEC_FAULTS set, a frame
 * that begins with "crash" aborts the process and one that begins with
 * "hang" sleeps for a minute, as a broken decoder might. A test may hold
 * one Decode call (TestModuleHoldAt) until it releases it, so that a front
 * end's test acts on a job while it runs, wherever the job's thread is. See codecs/test_module.h for the controls.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "codecs/module_export.h"
#include "codecs/ra_codec_abi.h"
#include "codecs/test_module.h"

namespace {

TestModuleCounts counts;
bool refuseInit = false;
const CodecFormat* format = nullptr;

// The Decode call, counted from InitDecoder, that waits for TestModuleRelease
// (0: none), and how long it waits at most, so that a test that never
// releases it fails rather than hangs.
constexpr auto kLongestHold = std::chrono::seconds(20);
std::mutex holdLock;
std::condition_variable holdReleased;
uint32_t holdAt = 0;
uint32_t decodesSinceInit = 0;
bool holdOpen = false;

void HoldIfAsked() {
  std::unique_lock<std::mutex> hold(holdLock);
  if (++decodesSinceInit != holdAt) return;
  holdReleased.wait_for(hold, kLongestHold, [] { return holdOpen; });
}

bool RefusedByEnvironment() {
  const char* value = getenv("TONVERT_TEST_CODEC_REFUSE");
  return value != nullptr && value[0] != '\0' && strcmp(value, "0") != 0;
}

void Log(const char* line) {
  const char* path = getenv("TONVERT_TEST_CODEC_LOG");
  if (path == nullptr || path[0] == '\0') return;
  FILE* file = fopen(path, "a");
  if (file == nullptr) return;
  fputs(line, file);
  fputc('\n', file);
  fclose(file);
}

bool Begins(const uint8_t* in, uint32_t inLength, const char* marker) {
  const size_t length = strlen(marker);
  return inLength >= length && memcmp(in, marker, length) == 0;
}

// A decoder's crash or hang, asked for by the frame itself, so that one file
// of a batch can fail while the others decode.
void ActOnFaultMarker(const uint8_t* in, uint32_t inLength) {
  const char* faults = getenv("TONVERT_TEST_CODEC_FAULTS");
  if (faults == nullptr || faults[0] == '\0' || strcmp(faults, "0") == 0) return;
  if (Begins(in, inLength, "crash")) abort();
  if (Begins(in, inLength, "hang")) sleep(60);
}

bool FormatSupported(const CodecFormat& f) {
  return (f.bitsPerSample == 8 || f.bitsPerSample == 16) && (f.channels == 1 || f.channels == 2);
}

}  // namespace

RA_MODULE_EXPORT uint32_t InitDecoder(CodecFormat* requested) {
  ++counts.initDecoder;
  char line[96];
  if (requested != nullptr) {
    counts.lastFormat = *requested;
    snprintf(line, sizeof line, "InitDecoder %u %u %u", static_cast<unsigned>(requested->sampleRate),
             static_cast<unsigned>(requested->bitsPerSample), static_cast<unsigned>(requested->channels));
  } else {
    snprintf(line, sizeof line, "InitDecoder null");
  }
  Log(line);
  {
    const std::lock_guard<std::mutex> hold(holdLock);
    decodesSinceInit = 0;
  }
  if (requested == nullptr || refuseInit || RefusedByEnvironment() || !FormatSupported(*requested)) return 1;
  format = requested;
  return 0;
}

#ifndef TEST_MODULE_WITHOUT_SET_FLAVOR
RA_MODULE_EXPORT void SetFlavor(uint32_t flavor) {
  ++counts.setFlavor;
  counts.lastFlavor = flavor;
  char line[48];
  snprintf(line, sizeof line, "SetFlavor %u", static_cast<unsigned>(flavor));
  Log(line);
}
#endif

RA_MODULE_EXPORT uint32_t Decode(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t* outCount,
                                 uint32_t flags) {
  ++counts.decode;
  counts.lastInLength = inLength;
  counts.lastFlags = flags;
  char line[48];
  snprintf(line, sizeof line, "Decode %u", static_cast<unsigned>(inLength));
  Log(line);
  if (in != nullptr) ActOnFaultMarker(in, inLength);
  HoldIfAsked();
  if (outCount == nullptr) return 0;
  *outCount = 0;
  if (format == nullptr || !FormatSupported(*format)) {
    ++counts.decodeWhileFree;
    return 0;
  }
  if (in != nullptr && Begins(in, inLength, "reject")) return inLength;
  const uint32_t channels = format->channels;
  uint8_t* p = out;
  for (uint32_t j = 0; j < inLength; ++j) {
    const uint8_t b = in[j];
    for (uint32_t c = 0; c < channels; ++c) {
      if (format->bitsPerSample == 16) {
        *p++ = b;
        *p++ = static_cast<uint8_t>((j & 0x7F) | (c << 7));
      } else {
        *p++ = c == 0 ? b : static_cast<uint8_t>(b ^ 0xFF);
      }
    }
  }
  *outCount = static_cast<uint32_t>(p - out);
  return 0;
}

#ifndef TEST_MODULE_WITHOUT_FREE_DECODER
RA_MODULE_EXPORT void FreeDecoder(void) {
  ++counts.freeDecoder;
  format = nullptr;
  Log("FreeDecoder");
}
#endif

RA_MODULE_EXPORT void TestModuleGetCounts(TestModuleCounts* out) {
  if (out != nullptr) *out = counts;
}

RA_MODULE_EXPORT void TestModuleReset(void) {
  counts = TestModuleCounts{};
  refuseInit = false;
  const std::lock_guard<std::mutex> hold(holdLock);
  holdAt = 0;
}

RA_MODULE_EXPORT void TestModuleControl(uint32_t refuse) { refuseInit = refuse != 0; }

RA_MODULE_EXPORT void TestModuleHoldAt(uint32_t decodeNumber) {
  const std::lock_guard<std::mutex> hold(holdLock);
  holdAt = decodeNumber;
  holdOpen = false;
}

RA_MODULE_EXPORT void TestModuleRelease(void) {
  {
    const std::lock_guard<std::mutex> hold(holdLock);
    holdOpen = true;
  }
  holdReleased.notify_all();
}
