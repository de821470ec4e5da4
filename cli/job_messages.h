#pragma once
// The messages of a job that did not succeed: the program's own text (the
// string table's) and, for a file or a device, which one failed and the
// system's reason.

#include <string>

#include "cli/job_runner.h"
#include "core/job_result.h"

namespace tonvert::cli {

// One line without its "tonvert-cli: " prefix, for example
// "Errror opening file for reading: cannot open /x/y.ra: Permission denied";
// a destination's line names only what failed: "cannot create /x/y.wav: ...".
std::string FailureMessage(const JobResult& result, const JobEnds& ends);

// The line for a destination that exists where the job may not replace it.
std::string ExistsAlreadyLine(const std::string& destination);

// The line for a symbolic link where an output or its folder goes below a
// batch's --dest folder: `link` names it (or, where it is not known, the output).
std::string LinkBelowLine(const std::string& link);

}  // namespace tonvert::cli
