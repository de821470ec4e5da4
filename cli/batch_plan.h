#pragma once
// What a batch converts and where each WAV file goes: every .ra and .rm file
// of a folder (the extension in any case), in name order, or the files given;
// the WAV name is convert's (the last extension replaced by .wav), in the
// destination folder or beside the source; of two sources that map to one
// WAV name, the later is written as "NAME (2).wav" (the first such name that
// no earlier source of the batch takes).

#include <string>
#include <vector>

namespace tonvert::cli {

struct BatchItem {
  std::string source;
  std::string destination;  // the WAV path
  bool renamed = false;     // its plain name was taken by an earlier source
};

struct BatchPlan {
  std::vector<BatchItem> items;
  std::vector<std::string> unreadableFolders;  // folders given that could not be listed
  std::vector<std::string> emptyFolders;       // folders given that hold no RealAudio file
};

// True for a file name ending in .ra or .rm, in any case.
bool IsRealAudioName(const std::string& name);

// Each input in turn: a folder gives its RealAudio files in name order, any
// other path is taken as a file to convert.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& destinationFolder);

}  // namespace tonvert::cli
