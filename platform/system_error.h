#pragma once
// The OS's reason for the latest failure of a file or device operation, kept
// per thread, so that a front end can say why a file could not be created or
// a device opened ("Permission denied") beside the program's own message.

#include <string>

namespace platform {

// The error number (errno) of the latest failed open, create, read or write of
// a file or device on the calling thread; 0 when none failed yet.
int LastSystemError();

// Called by the platform layer where such an operation fails.
void RecordSystemError(int errorNumber);

// The OS's text for an error number ("No such file or directory").
std::string SystemErrorText(int errorNumber);

}  // namespace platform
