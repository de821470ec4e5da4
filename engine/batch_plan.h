#pragma once
// What a batch converts and where each WAV file goes, for both front ends:
// the .ra and .rm files of each folder given (the extension in any case;
// subfolders are not searched) and each file given, each with its WAV path
// in the destination folder or beside its source. Of two sources that map
// to one WAV name, the later is written as "NAME (2).wav", or the first such
// number that no earlier source of the batch takes. Paths are plain strings
// in the file system's own encoding.

#include <string>
#include <vector>

namespace tonvert {

// How a source's name becomes its WAV name.
enum class BatchNaming {
  CutAtFirstDot,         // the dialog's: a.b.ra -> a.wav (see BuildOutputPath)
  ReplaceLastExtension,  // the command line's: a.b.ra -> a.b.wav (see BuildOutputPathKeepingDots)
};

// In which order a folder's files are converted.
enum class BatchOrder {
  RaThenRm,  // the dialog's: the .ra files, then the .rm files, each in name order
             // with letters compared without regard to case
  ByName,    // the command line's: all of them in byte order of their names
};

struct BatchItem {
  std::string source;
  std::string output;    // the WAV path
  bool renamed = false;  // its plain name was taken by an earlier source
};

struct BatchPlan {
  std::vector<BatchItem> items;
  std::vector<std::string> unreadableFolders;  // folders given that could not be listed
  std::vector<std::string> emptyFolders;       // folders given that hold no RealAudio file
};

// True for a file name ending in .ra or .rm, in any case, with a name before it.
bool IsRealAudioName(const std::string& name);

// The WAV path of one source under `naming`: into `destinationFolder`, or
// beside the source when that is empty.
std::string BatchOutputPath(const std::string& source, const std::string& destinationFolder, BatchNaming naming);

// Each input in turn: a folder gives its RealAudio files (regular files, or
// links to them) in `order`; any other path is taken as a file to convert.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& destinationFolder, BatchNaming naming,
                    BatchOrder order);

}  // namespace tonvert
