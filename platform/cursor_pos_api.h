// The mouse cursor: where it is on the desktop, and whether it shows.
#pragma once

#include <cstdint>

namespace platform {

// false when the position cannot be read.
bool QueryCursorPosition(int32_t* x, int32_t* y);
// ShowCursor(FALSE or TRUE), once: the system counts the calls.
void ShowCursorOnce(bool show);

}  // namespace platform
