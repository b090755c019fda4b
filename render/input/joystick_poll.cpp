/*
 * Turns each joystick's axes and button mask into down bytes in the shared key table, then runs
 * the transitions of its slots, so directions and buttons get the same states and counters as
 * other keys.
 */
#include "render/input/joystick_poll.h"

#include <cstring>

#include "platform/joystick_api.h"
#include "render/input/key_state.h"

uint8_t JoystickConnected[kJoystickSlotMax] = {};

namespace {

// Both comparisons are strict, so only exactly 32767 is neutral: 32766 already reads as up or
// left.
constexpr uint32_t kAxisCentre = 32767;  // no dead zone around it

uint8_t DownIf(bool down) { return down ? kKeyDown : 0; }

}  // namespace

void PollJoysticks() {
    // Returning here leaves the connected flags, down bytes and counters as they were.
    if (JoysticksPresent == 0) return;
    std::memset(JoystickConnected, 0, sizeof JoystickConnected);
    const uint32_t count = JoystickCount < kJoystickSlotMax ? JoystickCount : kJoystickSlotMax;
    for (uint32_t j = 0; j < count; ++j) {
        JoystickRecord& record = JoystickRecords[j];
        uint8_t* down = KeyStateTables.Down + kJoystickFirstSlot + kJoystickSlots * j;
        if (platform::ReadJoystickPosition(j, &record.Xpos, &record.Ypos, &record.Buttons)) {
            JoystickConnected[j] = 1;
            down[0] = DownIf(record.Ypos < kAxisCentre);
            down[1] = DownIf(record.Ypos > kAxisCentre);
            down[2] = DownIf(record.Xpos < kAxisCentre);
            down[3] = DownIf(record.Xpos > kAxisCentre);
            for (uint32_t b = 0; b < 32; ++b)
                down[kJoystickButtonOffset + b] = DownIf((record.Buttons & JoystickButtonMasks[b]) != 0);
        } else {
            // An absent or unplugged joystick holds nothing: its last
            // direction must not stay pressed (never-read records would hold
            // up and left).
            std::memset(down, 0, kJoystickSlots);
        }
        // This runs after a failed read too, so a held direction goes through its release.
        for (uint32_t k = 0; k < kJoystickSlots; ++k) RunKeyTransition(kJoystickFirstSlot + kJoystickSlots * j + k);
    }
}
