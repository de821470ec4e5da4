#pragma once
// The program's string table: every ErrorCode is the id of its message.

namespace tonvert {

// The one string that is no error message: the system-menu item of the About box.
constexpr int kIdsAboutMenuItem = 101;

// The text of `id`, or nullptr when the table has none.
const char* LookUpString(int id);

}  // namespace tonvert
