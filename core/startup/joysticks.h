// The joystick records the input step reads: filled once at start-up.
#pragma once

#include <cstdint>

// The layout of JOYINFOEX, so that the platform layer reads a joystick
// straight into a record.
struct JoystickRecord {
    uint32_t Size;
    uint32_t Flags;
    uint32_t Xpos;
    uint32_t Ypos;
    uint32_t Zpos;
    uint32_t Rpos;
    uint32_t Upos;
    uint32_t Vpos;
    uint32_t Buttons;
    uint32_t ButtonNumber;
    uint32_t Pov;
    uint32_t Reserved1;
    uint32_t Reserved2;
};
static_assert(sizeof(JoystickRecord) == 52, "JOYINFOEX is 52 bytes");

inline constexpr uint32_t kJoystickSlotMax = 16;
// JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS.
inline constexpr uint32_t kJoystickReadFlags = 0x83;

// At least one joystick driver slot exists.
extern uint8_t JoysticksPresent;
extern uint32_t JoystickCount;
extern JoystickRecord JoystickRecords[kJoystickSlotMax];
// Entry i is 1 << i: the bit of button i in a record's Buttons.
extern uint32_t JoystickButtonMasks[32];

// 1 when the driver offers joystick slots (JoystickCount the first 16 of
// them, each record prepared for reading), 0 when it offers none.
int32_t InitJoysticks(uintptr_t instance);
