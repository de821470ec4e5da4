#pragma once
// What the front ends show of a loaded file: the texts of the file-information
// fields and the list of output options offered for its stream. Texts of the
// file stay as the file's bytes here; decoding them for display is the front
// end's business.

#include <cstdint>
#include <string>
#include <vector>

#include "core/output_types.h"
#include "core/stream_info.h"

namespace tonvert {

struct FileInfoTexts {
  std::string codec;       // codecName
  std::string fileLength;  // "%d KBytes": the file's size on disk
  std::string info;        // " %d bps, %d Hz, %d bits/sample, " and " Mono " or " Stereo "
  std::string title;
  std::string author;
  std::string copyright;
  std::string comment;
  std::string codecWithName;  // "cook (RealAudio G2)"
  std::string duration;       // "2:21.070", or empty when the stream does not tell
};

// The playing time of the stream in milliseconds: its audio bytes (of a .rm
// file, those of the packets found) at the rate its header stores (bytes per
// minute); 0 when that rate is 0.
uint64_t StreamDurationMilliseconds(const StreamInfo& info);

FileInfoTexts DescribeFile(const StreamInfo& info);

struct OptionList {
  std::vector<std::string> entries;
  int makeStereoIndex = -1;
  int resampleIndex = -1;
  int selected = -1;  // the entry selected after the list is built; -1 for none
};

OptionList BuildOptionList(const StreamInfo& info);

// True when `list` has an entry for `mode` ("Use original" is always there).
bool OffersMode(const OptionList& list, OutputMode mode);

}  // namespace tonvert
