/*
 * Planning takes two passes: the inputs are first flattened into one list of sources, then each
 * source gets a destination that no earlier one holds. The order of the first pass therefore
 * decides which of two clashing files keeps its plain name. Clashes are looked for only among the
 * names of this plan, not among files already on disk.
 */
#include "cli/batch_plan.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/output_path.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace tonvert::cli {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix) {
  // Without this test the iterator below would point before the start of a short text.
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "song.wav" with number 2 is "song (2).wav".
std::string Numbered(const std::string& wavPath, int number) {
  // Cuts four characters unchecked, so the path must end in ".wav".
  return wavPath.substr(0, wavPath.size() - 4) + " (" + std::to_string(number) + ").wav";
}

// Two spellings of one path ("a/./b.wav", "a//b.wav") are one name.
std::string NameKey(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

bool IsRealAudioName(const std::string& name) {
  // The length test rules out a file named just ".ra" or ".rm".
  return name.size() > 3 && (EndsWithIgnoringCase(name, ".ra") || EndsWithIgnoringCase(name, ".rm"));
}

BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& destinationFolder) {
  BatchPlan plan;
  std::vector<std::string> sources;
  for (const std::string& input : inputs) {
    if (platform::KindOfPath(input.c_str()) != platform::PathKind::Folder) {
      sources.push_back(input);
      continue;
    }
    std::vector<std::string> names;
    if (!platform::ListFolder(input.c_str(), names)) {
      plan.unreadableFolders.push_back(input);
      continue;
    }
    // Sorting by bytes puts "B.ra" before "a.ra" and keeps the numbering the same whatever order
    // the listing came in.
    std::sort(names.begin(), names.end());
    const size_t before = sources.size();
    for (const std::string& name : names) {
      const std::string path = JoinPath(input, name);
      // The kind is looked up only for matching names; a subfolder called "x.ra" is left out.
      if (IsRealAudioName(name) && platform::KindOfPath(path.c_str()) == platform::PathKind::RegularFile) {
        sources.push_back(path);
      }
    }
    if (sources.size() == before) plan.emptyFolders.push_back(input);
  }

  std::set<std::string> taken;
  for (const std::string& source : sources) {
    BatchItem item{source, BuildOutputPathKeepingDots(source, destinationFolder), false};
    const std::string plain = item.destination;
    // Each try starts from the plain name, so a third "song.wav" becomes "song (3).wav", not "song
    // (2) (3).wav".
    for (int number = 2; taken.count(NameKey(item.destination)) != 0; ++number) {
      item.destination = Numbered(plain, number);
      item.renamed = true;
    }
    // Numbered names are taken as well: a later source whose plain name is "song (2).wav" then
    // becomes "song (2) (2).wav".
    taken.insert(NameKey(item.destination));
    plan.items.push_back(item);
  }
  return plan;
}

}  // namespace tonvert::cli
