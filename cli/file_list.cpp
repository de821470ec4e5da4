/*
 * Reads a whole list into memory, cuts it at newlines or NUL bytes and appends the entries to the
 * caller's vector in list order, without clearing it first. Duplicates are found by comparing
 * cleaned paths, text only: the file system is not asked. A failed read or a refused list returns
 * before an entry is added.
 */
#include "cli/file_list.h"

#include <cerrno>
#include <cstdio>
#include <set>

#include "platform/system_error.h"

namespace tonvert::cli {

std::string WithoutDotParts(const std::string& path) {
  // The root slash is set here because the loop drops empty parts, which would turn "/a" into "a".
  std::string result = !path.empty() && path[0] == '/' ? "/" : "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!result.empty() && result.back() != '/') result += '/';
      result += part;
    }
    start = end + 1;
  }
  // Nothing left means the current folder: "./" gives ".", while "/" stays "/".
  return result.empty() ? "." : result;
}

bool ReadFileList(const std::string& list, bool nullSeparated, std::vector<std::string>& entries, std::string& error) {
  // Any file a user can name: a pipe of find, a process substitution, a plain list.
  std::FILE* file = list == "-" ? stdin : std::fopen(list.c_str(), "rb");
  if (file == nullptr) {
    error = platform::SystemErrorText(errno);
    return false;
  }
  std::string text;
  char buffer[65536];
  size_t delivered = 0;
  while ((delivered = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, delivered);
  const bool failed = std::ferror(file) != 0;
  // Kept before fclose, which may change errno.
  const int readError = errno;
  if (file != stdin) std::fclose(file);
  if (failed) {
    error = platform::SystemErrorText(readError);
    return false;
  }
  // Read as lines, a list of NUL-ended names would be one long name.
  if (!nullSeparated && text.find('\0') != std::string::npos) {
    error = "it holds NUL bytes; give -0 for a list of NUL-ended names (find -print0)";
    return false;
  }
  const char separator = nullSeparated ? '\0' : '\n';
  std::set<std::string> seen;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    // The set holds the cleaned path, the vector the entry as written, so the first spelling wins.
    if (!entry.empty() && seen.insert(WithoutDotParts(entry)).second) entries.push_back(entry);
    start = end + 1;
  }
  return true;
}

}  // namespace tonvert::cli
