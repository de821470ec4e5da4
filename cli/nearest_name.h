#pragma once
// The known name a mistyped one most likely meant: "--mdoe" is "--mode".

#include <string>
#include <vector>

namespace tonvert::cli {

// The name of `known` closest to `typed` by edits (a letter added, dropped,
// changed, or two neighbours swapped), when it is close enough to be a slip
// of the fingers; empty otherwise.
std::string NearestName(const std::string& typed, const std::vector<std::string>& known);

}  // namespace tonvert::cli
