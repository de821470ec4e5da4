#pragma once
// Where the tests find the source tree, the build outputs and a scratch folder.

#include <cstdint>
#include <string>

namespace tonvert::test {

std::string SourceDir();   // the repository root
std::string CodecDir();    // build/lib/tonvert/, with a trailing '/'
std::string BinDir();      // build/bin/, with a trailing '/'
std::string SampleDataDir();  // tests/data: the real-world header samples

// A fresh, empty folder for one test, removed at exit.
std::string ScratchDir();

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Writes `bytes` at `offset` of an existing file; a gap before it stays a
// hole (a sparse file). False when it cannot be written.
bool WriteAt(const std::string& path, uint64_t offset, const std::string& bytes);

// Runs a shell command; returns its exit status and (optionally) its stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);

}  // namespace tonvert::test
