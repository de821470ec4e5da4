#pragma once
// Where the tests find the source tree, the build outputs and a scratch folder.

#include <string>
#include <vector>

namespace tonvert::test {

std::string SourceDir();   // the repository root
std::string CodecDir();    // build/lib/tonvert/, with a trailing '/'
std::string BinDir();      // build/bin/, with a trailing '/'
std::string SampleDataDir();  // tests/data: the real-world header samples

// A fresh, empty folder for one test, removed at exit.
std::string ScratchDir();

std::string ReadWholeFile(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Runs a shell command; returns its exit status and (optionally) its stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace tonvert::test
