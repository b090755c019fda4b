#include <windows.h>
#include <mmsystem.h>

#include "platform/joystick_api.h"

namespace platform {

uint32_t JoystickDeviceSlots() { return joyGetNumDevs(); }

}  // namespace platform
