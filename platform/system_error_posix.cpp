#include <cstring>

#include "platform/system_error.h"

namespace platform {

std::string SystemErrorText(int errorNumber) {
  char buffer[256];
  // The GNU strerror_r returns the text, which need not be in buffer.
  return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace platform
