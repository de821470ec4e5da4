#include "core/conversion_state.h"

namespace tonvert {

ConversionState& State() {
  static ConversionState state;
  return state;
}

void SetLastError(ErrorCode code) { State().lastError = code; }

void SetMissingCodec(const char* codecName) { State().missingCodec = codecName; }

}  // namespace tonvert
