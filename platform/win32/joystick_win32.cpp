/*
 * Polls joysticks through the multimedia library, without state of its own.
 */
#include <windows.h>
#include <mmsystem.h>

#include "platform/joystick_api.h"

namespace platform {

// Counts the slots the driver supports, not attached devices; ReadJoystickPosition fails for an
// empty one.
uint32_t JoystickDeviceSlots() { return joyGetNumDevs(); }

bool ReadJoystickPosition(uint32_t index, uint32_t* x, uint32_t* y, uint32_t* buttons) {
    JOYINFOEX info = {};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS;
    if (joyGetPosEx(index, &info) != JOYERR_NOERROR) return false;
    *x = info.dwXpos;
    *y = info.dwYpos;
    *buttons = info.dwButtons;
    return true;
}

}  // namespace platform
