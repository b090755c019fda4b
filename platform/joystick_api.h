// The multimedia joystick services.
#pragma once

#include <cstdint>

namespace platform {

// joyGetNumDevs: the number of joystick device slots the driver offers
// (devices need not be attached).
uint32_t JoystickDeviceSlots();

// joyGetPosEx with JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS: the axes
// (0..65535, 32767 centred) and the button bits. False when the joystick
// does not answer (none attached, unplugged); the outputs are then untouched.
bool ReadJoystickPosition(uint32_t index, uint32_t* x, uint32_t* y, uint32_t* buttons);

}  // namespace platform
