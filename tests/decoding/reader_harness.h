#pragma once
// Runs a block reader directly on a fixture file, with the test codec module
// bound, and tells the test which bytes made each decoded frame.
//
// The stream format is 16-bit mono unless a test says otherwise: the test
// module then turns input byte b at index j of its frame into the output
// bytes b, j & 0x7F, so the output shows every frame's input bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "core/output_types.h"
#include "core/source_damage.h"
#include "core/stream_info.h"
#include "tests/support/fixture_writer.h"

namespace tonvert::test {

struct ReaderOptions {
  OutputSink sink = OutputSink::FileQuiet;
  // Sets stopRequested inside the n-th progress call (1-based); 0 never.
  int stopAtProgressCall = 0;
  // Arms a read failure of the source on the n-th read after the header was parsed.
  uint64_t failSourceReadAt = 0;
};

struct ReaderRun {
  bool parsed = false;
  bool endedEarly = false;  // the reader did not run to the end: a failure or a stop
  int endCode = -1;         // the failure's code; 0 for a stop
  bool stopped = false;     // the reader ended as stopped
  uint64_t total = 0;
  std::string output;                   // the bytes of the output file
  std::vector<int> progress;            // every position set, in order
  std::vector<uint32_t> decodeLengths;  // inLength of every Decode call
  std::vector<std::string> frames;      // the input bytes of every Decode call
  StreamInfo info{};                    // as the reader left it
  SourceDamage parseDamage;             // what the .rm packet walk of the parse found
  SourceDamage damage;                  // what the reader added
};

// Parses `fileBytes` (.ra or .rm by its signature), binds the test module
// and runs DecodeRealAudio or DecodeRealMedia on it.
ReaderRun RunReader(const std::string& fileBytes, const ReaderOptions& options = {});

// Frame `index` of the 16-bit mono output of the test module, given the
// input length of every frame: the input bytes that made it.
std::string InputOfFrame(const std::string& output, const std::vector<uint32_t>& lengths, size_t index);

// A header of the test codec with the given interleaving geometry.
RaHeader Layout(uint16_t factor, uint16_t frameSize);

// Decoded frame i of a group of 12 stored frames of 228 bytes: the 38-byte
// slice column i / 2 of the stored frames (i % 2) × 6 to (i % 2) × 6 + 5.
std::string SixColumnFrame(const std::string& group, int i);

}  // namespace tonvert::test
