/*
 * Answers the engine's keyboard and joystick reads from one shared record that a test fills in
 * beforehand and ResetFakeInput puts back to its defaults.
 */
#include "tests/fakes/fake_input.h"

#include <cstring>

#include "platform/joystick_api.h"
#include "platform/keyboard_api.h"

FakeInput& Input() {
    static FakeInput input;
    return input;
}

void ResetFakeInput() { Input() = FakeInput{}; }

namespace platform {

void ReadKeyboardState(uint8_t* state) { std::memcpy(state, Input().keyboard.data(), kKeyboardStateBytes); }

void ClearKeyboardState() {
    Input().keyboard.fill(0);
    ++Input().keyboardClears;
}

bool ReadJoystickPosition(uint32_t index, uint32_t* x, uint32_t* y, uint32_t* buttons) {
    // Counted before the check, so reads of an absent joystick or of index 16 and up count too.
    ++Input().joystickReads;
    if (index >= Input().joysticks.size() || !Input().joysticks[index]) return false;
    *x = Input().joysticks[index]->x;
    *y = Input().joysticks[index]->y;
    *buttons = Input().joysticks[index]->buttons;
    return true;
}

}  // namespace platform
