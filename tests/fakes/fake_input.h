// The system's keyboard state and joysticks for native tests: what the next
// sample reads, and how often the engine cleared the keyboard.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct FakeJoystick {
    uint32_t x = 32767;
    uint32_t y = 32767;
    uint32_t buttons = 0;
};

struct FakeInput {
    std::array<uint8_t, 256> keyboard{};
    int keyboardClears = 0;
    // nullopt: the joystick does not answer (none attached).
    std::array<std::optional<FakeJoystick>, 16> joysticks{};
    int joystickReads = 0;
};

FakeInput& Input();
void ResetFakeInput();
