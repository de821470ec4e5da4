#include "cli/output_name.h"

namespace tonvert::cli {
namespace {

// Audio formats this program does not write, as their files are named.
constexpr const char* kOtherAudioExtensions[] = {".mp3", ".ogg", ".opus", ".m4a", ".aac", ".aiff", ".wma"};

// `path` with its last extension replaced by `extension`.
std::string Renamed(const std::string& path, const std::string& extension) {
  return path.substr(0, path.size() - LowerExtension(path).size()) + extension;
}

}  // namespace

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A name's leading dot (".hidden") begins no extension.
  if (dot == std::string::npos || dot <= nameStart) return "";
  std::string extension = path.substr(dot);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

std::string OutputNameMismatch(const std::string& path, OutputFormat format) {
  const std::string extension = LowerExtension(path);
  for (const char* other : kOtherAudioExtensions) {
    if (extension == other) {
      return path + ": a " + extension + " name, but only WAV and FLAC files are written; name it " +
             Renamed(path, ".wav") + " or " + Renamed(path, ".flac");
    }
  }
  if (extension == ".wav" && format == OutputFormat::Flac) {
    return path + ": a WAV name for a FLAC file; name it " + Renamed(path, ".flac");
  }
  if (extension == ".flac" && format == OutputFormat::Wav) {
    return path + ": a FLAC name for a WAV file; name it " + Renamed(path, ".wav");
  }
  return "";
}

}  // namespace tonvert::cli
