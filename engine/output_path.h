#pragma once
#include <string>

namespace tonvert {

// The WAV path for a source: the source's file name loses everything from its
// first dot on (dots in folder names, and the leading dots of a hidden
// file's name, stay) and gains ".wav". With a
// destination folder the file goes there, otherwise beside its source.
std::string BuildOutputPath(const std::string& sourcePath, const std::string& destinationFolder);

// The command line's WAV path for a source: only the file name's last
// extension gives way to ".wav" (song.take1.rm -> song.take1.wav), and a dot
// that starts the name is no extension (.hidden.rm -> .hidden.wav, .hidden ->
// .hidden.wav). With a destination folder the file goes there. A FLAC file
// takes `extension` ".flac" in place of ".wav".
std::string BuildOutputPathKeepingDots(const std::string& sourcePath, const std::string& destinationFolder);
std::string BuildOutputPathKeepingDots(const std::string& sourcePath, const std::string& destinationFolder,
                                       const char* extension);

// The part of `path` below the folder `root` as the paths above join them
// (root, a '/' unless root ends in one, the rest): true with it in `below`;
// false for a path that does not start there.
bool PathBelowFolder(const std::string& root, const std::string& path, std::string& below);

}  // namespace tonvert
