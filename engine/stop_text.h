#pragma once
// What the front ends say of a file job that a stop ended: a new WAV file
// keeps what was converted, for example "stopped; out/song.wav keeps the
// 12.3 s converted so far"; a file that was there before stays, "stopped;
// out/song.wav left as it was"; a batch's new file that was discarded is not
// written, "stopped; out/song.wav not written (the part converted was
// discarded)".

#include <string>

#include "core/job_result.h"

namespace tonvert {

std::string StoppedFileText(const std::string& destination, const JobResult& result);

}  // namespace tonvert
