// Where the mouse cursor is on the desktop.
#pragma once

#include <cstdint>

namespace platform {

// false when the position cannot be read.
bool QueryCursorPosition(int32_t* x, int32_t* y);

}  // namespace platform
