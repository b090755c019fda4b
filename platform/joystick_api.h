// The multimedia joystick services.
#pragma once

#include <cstdint>

namespace platform {

// joyGetNumDevs: the number of joystick device slots the driver offers
// (devices need not be attached).
uint32_t JoystickDeviceSlots();

}  // namespace platform
