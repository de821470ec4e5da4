#pragma once
// The OS's text for an error number, so that a front end can say why a file
// could not be created or a device opened ("Permission denied") beside the
// program's own message. The number itself stays with the object that failed.

#include <string>

namespace platform {

// The OS's text for an error number ("No such file or directory").
std::string SystemErrorText(int errorNumber);

}  // namespace platform
