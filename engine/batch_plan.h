#pragma once
// What a batch converts and where each WAV file goes, for both front ends:
// the .ra and .rm files of each folder given (the extension in any case;
// subfolders only when searched, symbolic links to folders never followed)
// and each file given, each with its WAV path in the destination folder (a
// searched tree mirrored below it) or beside its source. Of two sources that
// map to one WAV name, the later is written as "NAME (2).wav", or the first
// such number that no earlier source of the batch takes. Paths are plain
// strings in the file system's own encoding.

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

// What more than the inputs a plan takes.
struct BatchSearch {
  bool recursive = false;  // subfolders too, each mirrored below the destination
  // Entries of a file list, after the inputs: each keeps its folder part
  // below the destination ("./" at its start dropped; one with ".." is
  // refused there, and an absolute one keeps its folders without the root).
  std::vector<std::string> listed = {};
  // What the outputs are named with under ReplaceLastExtension: ".wav", or
  // ".flac" for FLAC files, numbered "NAME (2).flac" alike.
  std::string extension = ".wav";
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
  std::vector<std::string> refusedEntries;     // listed entries that cannot go below the destination
};

// True for a file name ending in .ra or .rm, in any case, with a name before it.
bool IsRealAudioName(const std::string& name);

// The WAV path of one source under `naming`: into `destinationFolder`, or
// beside the source when that is empty. The command line's naming takes
// `extension` (".flac" for FLAC files).
std::string BatchOutputPath(const std::string& source, const std::string& destinationFolder, BatchNaming naming,
                            const char* extension = ".wav");

// Each input in turn: a folder gives its RealAudio files (regular files, or
// links to them) in `order`; any other path is taken as a file to convert.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& destinationFolder, BatchNaming naming,
                    BatchOrder order, const BatchSearch& search = {});

// The items of part `part` (1 to `parts`) of a plan split into `parts`: the
// items ranked by a stable hash of their source path (then by the paths),
// dealt out in turn. So the parts are disjoint, together hold every item,
// differ in size by one at most, and do not depend on the order of the
// list; an item keeps its output name, planned over the whole list.
std::vector<BatchItem> ShardOfPlan(const std::vector<BatchItem>& items, int part, int parts);

}  // namespace tonvert
