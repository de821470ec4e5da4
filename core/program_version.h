#pragma once
// The version of this build, as the project's build files give it: the one
// place the program, the dialog and the files it writes take it from.

namespace tonvert {

// "0.1" and the like.
const char* ProgramVersion();

}  // namespace tonvert
