#include "engine/batch_plan.h"

#include <algorithm>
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

// "song.wav" with number 2 is "song (2).wav".
std::string Numbered(const std::string& wavPath, int number) {
  return wavPath.substr(0, wavPath.size() - 4) + " (" + std::to_string(number) + ").wav";
}

// A taken name: two spellings of one path ("a/./b.wav", "a//b.wav") are one.
std::string NameKey(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

bool IsRealAudioName(const std::string& name) {
  return name.size() > 3 && (EndsWithIgnoringCase(name, ".ra") || EndsWithIgnoringCase(name, ".rm"));
}

std::string BatchOutputPath(const std::string& source, const std::string& destinationFolder, BatchNaming naming) {
  return naming == BatchNaming::CutAtFirstDot ? BuildOutputPath(source, destinationFolder)
                                              : BuildOutputPathKeepingDots(source, destinationFolder);
}

BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& destinationFolder, BatchNaming naming,
                    BatchOrder order) {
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
    std::erase_if(names, [&input](const std::string& name) {
      return !IsRealAudioName(name) ||
             platform::KindOfPath(JoinPath(input, name).c_str()) != platform::PathKind::RegularFile;
    });
    if (names.empty()) plan.emptyFolders.push_back(input);
    SortNames(names, order);
    for (const std::string& name : names) sources.push_back(JoinPath(input, name));
  }

  std::set<std::string> taken;
  for (const std::string& source : sources) {
    BatchItem item{source, BatchOutputPath(source, destinationFolder, naming), false};
    const std::string plain = item.output;
    for (int number = 2; taken.count(NameKey(item.output)) != 0; ++number) {
      item.output = Numbered(plain, number);
      item.renamed = true;
    }
    taken.insert(NameKey(item.output));
    plan.items.push_back(item);
  }
  return plan;
}

}  // namespace tonvert
