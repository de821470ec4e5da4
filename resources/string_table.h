#pragma once
// The program's string table: every ErrorCode is the id of its message.

namespace tonvert {

// The text of `id`, or nullptr when the table has none.
const char* LookUpString(int id);

}  // namespace tonvert
