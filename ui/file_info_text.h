#pragma once
// What the main dialog shows about a loaded source file: the texts of its
// information fields and the output options it offers. Plain text rules, kept
// apart from the widgets so that they can be checked on their own.

#include <string>
#include <vector>

#include "engine/stream_info.h"

namespace tonvert {

// The six fields filled from a StreamInfo (the name field holds the path,
// which the Load command sets). UTF-8; file texts decoded from Windows-1252.
struct FileInfoTexts {
  std::string codec;
  std::string fileLength;  // "%d KBytes"
  std::string info;        // " %d bps, %d Hz, %d bits/sample, " and the channel word
  std::string title;
  std::string author;
  std::string copyright;
};

FileInfoTexts FormatFileInfo(const StreamInfo& info);

// An output option list: its entries, the indexes of the "Make stereo" and
// "Resample for CD" entries (-1 when the list has none) and the entry to
// select (-1 for none).
struct OptionList {
  std::vector<std::string> entries;
  int makeStereoIndex = -1;
  int resampleIndex = -1;
  int selectedIndex = -1;
};

// The options for a loaded source. Entry 0 is always "Use original"; the
// "Resample for CD" entry is selected.

OptionList BuildOptionList(const StreamInfo& info);

// The list shown before any file is loaded.
OptionList InitialOptionList();

}  // namespace tonvert
