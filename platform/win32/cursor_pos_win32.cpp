/*
 * Reads the mouse position in desktop coordinates and steps the system's cursor show count.
 */
#include <windows.h>

#include "platform/cursor_pos_api.h"

namespace platform {

bool QueryCursorPosition(int32_t* x, int32_t* y) {
    POINT p{};
    if (!GetCursorPos(&p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

void ShowCursorOnce(bool show) { ShowCursor(show ? TRUE : FALSE); }

}  // namespace platform
