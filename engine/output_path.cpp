#include "engine/output_path.h"

namespace tonvert {

std::string BuildOutputPath(const std::string& sourcePath, const std::string& destinationFolder) {
  const size_t slash = sourcePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A name that starts with a dot (a hidden file) keeps its leading dots.
  const size_t stemStart = sourcePath.find_first_not_of('.', nameStart);
  const size_t dot = stemStart == std::string::npos ? std::string::npos : sourcePath.find('.', stemStart);
  const std::string withoutExtension = dot == std::string::npos ? sourcePath : sourcePath.substr(0, dot);
  const std::string outputPath = withoutExtension + ".wav";
  if (destinationFolder.empty()) return outputPath;
  std::string folder = destinationFolder;
  if (folder.back() != '/') folder += '/';
  return folder + outputPath.substr(nameStart);
}

}  // namespace tonvert
