#pragma once
// Where the tests find the source tree, the build outputs and a scratch folder.

#include <cstdint>
#include <string>
#include <vector>

namespace tonvert::test {

std::string SourceDir();  // the repository root
// The tests' own tree: their codec folder (the test modules and links to the
// real ones) and the folder of the test programs and of the copy of
// tonvert-cli that finds it. With a trailing '/'.
std::string CodecDir();  // build/tests/lib/tonvert/
std::string BinDir();    // build/tests/bin/
// The program as built, with the real modules only.
std::string ShippedCodecDir();  // build/lib/tonvert/
std::string ShippedBinDir();    // build/bin/
std::string SampleDataDir();    // tests/data: the real-world header samples

// A fresh, empty folder for one test, removed at exit.
std::string ScratchDir();

std::string ReadWholeFile(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Writes `bytes` at `offset` of an existing file; a gap before it stays a
// hole (a sparse file). False when it cannot be written.
bool WriteAt(const std::string& path, uint64_t offset, const std::string& bytes);

// Runs a shell command; returns its exit status and (optionally) its stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace tonvert::test
