#include "engine/batch_plan.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>

#include "engine/output_path.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace tonvert {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

std::string Folded(const std::string& text) {
  std::string folded = text;
  std::transform(folded.begin(), folded.end(), folded.begin(), Lower);
  return folded;
}

// Name order as a folder listing shows it: letters compare without regard to
// their case, and only names that differ in case alone fall back to it.
bool FoldedNameOrder(const std::string& a, const std::string& b) {
  const std::string foldedA = Folded(a);
  const std::string foldedB = Folded(b);
  return foldedA != foldedB ? foldedA < foldedB : a < b;
}

void SortNames(std::vector<std::string>& names, BatchOrder order) {
  if (order == BatchOrder::ByName) {
    std::sort(names.begin(), names.end());
    return;
  }
  std::sort(names.begin(), names.end(), FoldedNameOrder);
  std::stable_partition(names.begin(), names.end(),
                        [](const std::string& name) { return EndsWithIgnoringCase(name, ".ra"); });
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "song.wav" with number 2 is "song (2).wav"; `extension` is the name's end.
std::string Numbered(const std::string& path, const std::string& extension, int number) {
  return path.substr(0, path.size() - extension.size()) + " (" + std::to_string(number) + ")" + extension;
}

// A taken name: two spellings of one path ("a/./b.wav", "a//b.wav") are one.
std::string NameKey(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// A file of the batch, and the folder its WAV file takes below the destination.
struct Source {
  std::string path;
  std::string below;
};

// Adds the RealAudio files of `folder` in `order`, then, when recursive, those
// of its subfolders (in byte order of their names) below their own folder.
// A link to a folder is not followed, so no tree can loop. False when
// `folder` cannot be listed; a subfolder that cannot be is named in the plan.
bool AddFolder(const std::string& folder, const std::string& below, bool recursive, BatchOrder order,
               std::vector<Source>& sources, BatchPlan& plan) {
  std::vector<std::string> names;
  if (!platform::ListFolder(folder.c_str(), names)) {
    plan.unreadableFolders.push_back(folder);
    return false;
  }
  std::vector<std::string> files;
  std::vector<std::string> subfolders;
  for (const std::string& name : names) {
    const std::string path = JoinPath(folder, name);
    const platform::PathKind kind = platform::KindOfPath(path.c_str());
    if (kind == platform::PathKind::RegularFile && IsRealAudioName(name)) files.push_back(name);
    if (recursive && kind == platform::PathKind::Folder && !platform::IsSymbolicLink(path.c_str())) {
      subfolders.push_back(name);
    }
  }
  SortNames(files, order);
  for (const std::string& name : files) sources.push_back({JoinPath(folder, name), below});
  std::sort(subfolders.begin(), subfolders.end());
  for (const std::string& name : subfolders) {
    AddFolder(JoinPath(folder, name), below.empty() ? name : JoinPath(below, name), true, order, sources, plan);
  }
  return true;
}

// "./a/./b.ra" is "a/./b.ra"; "./" alone stays.
std::string WithoutLeadingDots(std::string entry) {
  while (entry.size() > 2 && entry.compare(0, 2, "./") == 0) {
    entry.erase(0, 2);
    while (entry.size() > 1 && entry[0] == '/') entry.erase(0, 1);
  }
  return entry;
}

// The folders of a listed entry that its WAV file keeps below the
// destination: a file's folder part, a folder's whole path, without the
// root of an absolute path. False for a path that would climb with "..".
bool FolderPartBelow(const std::string& entry, bool isFolder, std::string& below) {
  const std::filesystem::path path = std::filesystem::path(entry).relative_path();
  std::filesystem::path kept;
  for (const std::filesystem::path& part : isFolder ? path : path.parent_path()) {
    if (part == "..") return false;
    if (part != "." && !part.empty()) kept /= part;
  }
  below = kept.string();
  return true;
}

// FNV-1a over the path's bytes, then mixed so that near names spread apart:
// the same on every machine and in every run.
uint64_t StableHash(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  return hash;
}

}  // namespace

bool IsRealAudioName(const std::string& name) {
  return name.size() > 3 && (EndsWithIgnoringCase(name, ".ra") || EndsWithIgnoringCase(name, ".rm"));
}

std::string BatchOutputPath(const std::string& source, const std::string& destinationFolder, BatchNaming naming,
                            const char* extension) {
  return naming == BatchNaming::CutAtFirstDot ? BuildOutputPath(source, destinationFolder)
                                              : BuildOutputPathKeepingDots(source, destinationFolder, extension);
}

BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& destinationFolder, BatchNaming naming,
                    BatchOrder order, const BatchSearch& search) {
  BatchPlan plan;
  std::vector<Source> sources;
  const auto add = [&](const std::string& input, const std::string& below) {
    if (platform::KindOfPath(input.c_str()) != platform::PathKind::Folder) {
      sources.push_back({input, below});
      return;
    }
    const size_t before = sources.size();
    if (!AddFolder(input, below, search.recursive, order, sources, plan)) return;
    if (sources.size() == before) plan.emptyFolders.push_back(input);
  };
  for (const std::string& input : inputs) add(input, "");
  for (const std::string& entry : search.listed) {
    const std::string path = WithoutLeadingDots(entry);
    if (destinationFolder.empty()) {
      add(path, "");
      continue;
    }
    std::string below;
    if (!FolderPartBelow(path, platform::KindOfPath(path.c_str()) == platform::PathKind::Folder, below)) {
      plan.refusedEntries.push_back(entry);
      continue;
    }
    add(path, below);
  }

  const std::string extension = naming == BatchNaming::CutAtFirstDot ? ".wav" : search.extension;
  std::set<std::string> taken;
  for (const Source& source : sources) {
    const std::string folder = destinationFolder.empty() || source.below.empty()
                                   ? destinationFolder
                                   : JoinPath(destinationFolder, source.below);
    BatchItem item{source.path, BatchOutputPath(source.path, folder, naming, extension.c_str()), false};
    const std::string plain = item.output;
    for (int number = 2; taken.count(NameKey(item.output)) != 0; ++number) {
      item.output = Numbered(plain, extension, number);
      item.renamed = true;
    }
    taken.insert(NameKey(item.output));
    plan.items.push_back(item);
  }
  return plan;
}

std::vector<BatchItem> ShardOfPlan(const std::vector<BatchItem>& items, int part, int parts) {
  std::vector<const BatchItem*> ranked;
  for (const BatchItem& item : items) ranked.push_back(&item);
  std::sort(ranked.begin(), ranked.end(), [](const BatchItem* a, const BatchItem* b) {
    const uint64_t hashA = StableHash(a->source);
    const uint64_t hashB = StableHash(b->source);
    if (hashA != hashB) return hashA < hashB;
    return a->source != b->source ? a->source < b->source : a->output < b->output;
  });
  std::set<const BatchItem*> chosen;
  for (size_t rank = static_cast<size_t>(part - 1); rank < ranked.size(); rank += static_cast<size_t>(parts)) {
    chosen.insert(ranked[rank]);
  }
  // The part's items in the order of the plan.
  std::vector<BatchItem> shard;
  for (const BatchItem& item : items) {
    if (chosen.count(&item) != 0) shard.push_back(item);
  }
  return shard;
}

}  // namespace tonvert
