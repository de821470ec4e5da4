#pragma once
// The --files-from list of a batch: read from a file or standard input,
// each file of it once.

#include <string>
#include <vector>

namespace tonvert::cli {

// The entries of a file list: lines (a last one without its line end
// included) or NUL-ended names; empty entries left out, and an entry that
// names a path given before ("a.ra", "./a.ra") left out too. False with
// `error` set when the list cannot be read, or holds NUL bytes while it is
// read as lines (a list of find -print0 read without -0).
bool ReadFileList(const std::string& list, bool nullSeparated, std::vector<std::string>& entries, std::string& error);

// `path` as written, without "." parts and repeated slashes ("./a//b.ra" is
// "a/b.ra"); ".." is kept, since a link before it may lead anywhere.
std::string WithoutDotParts(const std::string& path);

}  // namespace tonvert::cli
