#pragma once
// What a stopped file job did with its destination, as the front ends say
// it: "stopped; song.wav keeps the 12.3 s converted so far", or, where a
// file that was there before stays, "stopped; song.wav left as it was".

#include <string>

#include "core/conversion_state.h"

namespace tonvert {

std::string StopText(const JobResult& result, const std::string& destination);

}  // namespace tonvert
