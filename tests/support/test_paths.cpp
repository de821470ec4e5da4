/*
 * Gives the tests their build-time folders, scratch space, whole-file access and shell commands.
 * Scratch folders share one temporary root, which a static object creates on first use and deletes
 * at normal exit.
 */
#include "tests/support/test_paths.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tonvert::test {

std::string SourceDir() { return TONVERT_SOURCE_DIR; }
std::string CodecDir() { return TONVERT_CODEC_DIR; }
std::string BinDir() { return TONVERT_BIN_DIR; }
std::string ShippedCodecDir() { return TONVERT_SHIPPED_CODEC_DIR; }
std::string ShippedBinDir() { return TONVERT_SHIPPED_BIN_DIR; }
std::string SampleDataDir() { return std::string(TONVERT_SOURCE_DIR) + "/tests/data"; }

namespace {

struct ScratchRoot {
  std::string path;
  ScratchRoot() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/tonvert-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path = made;
  }
  ~ScratchRoot() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::string ScratchDir() {
  static ScratchRoot root;
  static int counter = 0;
  // The first call yields root/0, the next root/1, so folders never coincide within a run.
  const std::string dir = root.path + "/" + std::to_string(counter++);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool WriteAt(const std::string& path, uint64_t offset, const std::string& bytes) {
  // Opening with in and out together keeps the existing content and fails if the file is missing.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) return false;
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  // The output is read to its end before pclose, so a command with much output cannot block on a
  // full pipe.
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output != nullptr) *output = std::move(text);
  // An exit with 3 gives 3; a shell ended by a signal gives -1, as does a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tonvert::test
