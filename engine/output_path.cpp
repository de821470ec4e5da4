/*
 * Derives the output path from the source path by string work alone, without touching the disk.
 * The builders differ in where they cut the file name; PlaceOutput then adds the extension and
 * either stays beside the source or moves the name into the destination folder. PathBelowFolder
 * takes such a joined path apart again.
 */
#include "engine/output_path.h"

namespace tonvert {
namespace {

size_t NameStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// `cut` is where the file name's extension begins (npos for none).
std::string PlaceOutput(const std::string& sourcePath, size_t cut, const std::string& destinationFolder,
                        const char* extension) {
  const std::string outputPath = (cut == std::string::npos ? sourcePath : sourcePath.substr(0, cut)) + extension;
  if (destinationFolder.empty()) return outputPath;
  std::string folder = destinationFolder;
  if (folder.back() != '/') folder += '/';
  // The cut never lies before the file name, so the name starts at the same index in both paths.
  return folder + outputPath.substr(NameStart(sourcePath));
}

}  // namespace

std::string BuildOutputPath(const std::string& sourcePath, const std::string& destinationFolder) {
  // A name that starts with a dot (a hidden file) keeps its leading dots.
  const size_t stemStart = sourcePath.find_first_not_of('.', NameStart(sourcePath));
  // The search starts behind the leading dots: ".a.b.rm" is cut at index 2 and becomes ".a.wav". A
  // name made of dots alone is not cut.
  const size_t cut = stemStart == std::string::npos ? std::string::npos : sourcePath.find('.', stemStart);
  return PlaceOutput(sourcePath, cut, destinationFolder, ".wav");
}

std::string BuildOutputPathKeepingDots(const std::string& sourcePath, const std::string& destinationFolder) {
  return BuildOutputPathKeepingDots(sourcePath, destinationFolder, ".wav");
}

std::string BuildOutputPathKeepingDots(const std::string& sourcePath, const std::string& destinationFolder,
                                       const char* extension) {
  const size_t nameStart = NameStart(sourcePath);
  size_t dot = sourcePath.rfind('.');
  // The last dot may belong to a folder: in "a.b/song" it lies before the name, so the result is
  // "a.b/song.wav".
  if (dot == std::string::npos || dot <= nameStart) dot = std::string::npos;
  return PlaceOutput(sourcePath, dot, destinationFolder, extension);
}

bool PathBelowFolder(const std::string& root, const std::string& path, std::string& below) {
  if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
  size_t start = root.size();
  if (root.back() != '/') {
    // The next character must be a slash, or the root "out" would also claim "output/a.wav". A
    // path equal to such a root is refused too.
    if (path.size() <= start || path[start] != '/') return false;
    ++start;
  }
  below = path.substr(start);
  return true;
}

}  // namespace tonvert
