// The joysticks' directions and buttons as keys 384 + 36 × j onward.
#pragma once

#include <cstdint>

#include "core/startup/joysticks.h"

// 1 when the last poll of that joystick succeeded.
extern uint8_t JoystickConnected[kJoystickSlotMax];

// Reads every joystick the system offered at start-up and runs the
// transitions of its 36 keys.
void PollJoysticks();
