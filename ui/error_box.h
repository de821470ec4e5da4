#pragma once

// Shows the message of lastError in a box titled "TonVert error" with the
// error icon, and resets lastError to 0 when the user has closed it. The box
// has no owner and returns at once: the main dialog stays usable while it is
// shown.
void ShowErrorBox();
