#pragma once
// The version of this build, as the project's build files give it.

// "0.1" and the like.
const char* ProgramVersion();
