/*
 * Fills the joystick records and button masks at start-up, leaving both untouched when the
 * platform offers no slots.
 */
#include "core/startup/joysticks.h"

#include "platform/joystick_api.h"

uint8_t JoysticksPresent = 0;
uint32_t JoystickCount = 0;
JoystickRecord JoystickRecords[kJoystickSlotMax];
uint32_t JoystickButtonMasks[32];

int32_t InitJoysticks(uintptr_t /*instance*/) {
    const uint32_t slots = platform::JoystickDeviceSlots();
    if (slots == 0) {
        JoystickCount = 0;
        return 0;
    }
    JoystickCount = slots < kJoystickSlotMax ? slots : kJoystickSlotMax;
    for (JoystickRecord& record : JoystickRecords) {
        record = JoystickRecord{};
        // The Windows joystick call checks size and flags on entry, so both must be set before a
        // read.
        record.Size = sizeof(JoystickRecord);
        record.Flags = kJoystickReadFlags;
    }
    for (uint32_t i = 0; i < 32; ++i) JoystickButtonMasks[i] = 1u << i;
    return 1;
}
