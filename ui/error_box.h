#pragma once

namespace tonvert {
struct JobResult;
}

// Shows the message of lastError in a box titled "TonVert error" with the
// error icon, and resets lastError to 0 when the user has closed it. The box
// has no owner and returns at once: the main dialog stays usable while it is
// shown.
void ShowErrorBox();

// The same for a job that failed: `result`'s code becomes lastError, and
// where the output device failed, the OS's reason follows the message
// ("Error opening output device: No such file or directory").
void ShowJobErrorBox(const tonvert::JobResult& result);
