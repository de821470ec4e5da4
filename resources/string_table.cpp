#include "resources/string_table.h"

#include "core/error_table.h"

namespace tonvert {
namespace {

struct StringEntry {
  int id;
  const char* text;
};

// The ids that are no error codes; the error codes' texts come from the one
// table of codes and texts.
constexpr StringEntry kOtherStrings[] = {
    {kIdsAboutMenuItem, "&About tonvert..."},
};

}  // namespace

const char* LookUpString(int id) {
  for (const StringEntry& entry : kOtherStrings) {
    if (entry.id == id) return entry.text;
  }
  return ErrorCodeText(id);
}

}  // namespace tonvert
