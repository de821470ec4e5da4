/*
 * Gives callers one shared record by reference.
 */
#include "core/conversion_state.h"

namespace tonvert {

ConversionState& State() {
  // Built once, on first call, even if threads race.
  static ConversionState state;
  return state;
}

}  // namespace tonvert
