// The table of keys scripts see: a down flag sampled from the system, a
// two-valued state, a frame counter and a press count for every key number.
// Key numbers: 0 any tracked keyboard key; 1 left, 2 right, 4 middle button;
// 5 wheel away from the user, 6 wheel toward the user, 7 mouse moved; the
// keyboard's virtual-key codes 8..226; joystick j at 384 + 36 × j (up, down,
// left, right, then buttons 1..32).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kKeySlotCount = 1024;
inline constexpr uint8_t kKeyDown = 0x80;   // the system's keyboard-state bit
inline constexpr uint8_t kKeyHeld = 2;      // state of a key held since its press
inline constexpr uint32_t kJoystickFirstSlot = 384;
inline constexpr uint32_t kJoystickSlots = 36;  // four directions and 32 buttons
inline constexpr uint32_t kJoystickButtonOffset = 4;

struct KeyStateTablesData {
    uint8_t Down[kKeySlotCount];        // bit 7 set: down at the last sample
    uint8_t State[kKeySlotCount];       // 0 up, 2 held
    int64_t Counter[kKeySlotCount];     // > 0 frames held, < 0 frames since release
    int64_t PressCount[kKeySlotCount];  // presses since start
};
extern KeyStateTablesData KeyStateTables;

// The keyboard keys whose counters are kept, in the order they are run.
inline constexpr size_t kTrackedKeyCount = 117;
extern const uint8_t TrackedKeyTable[kTrackedKeyCount];

// Indexed by state + (down >> 7): still up, pressed, released, still held.
using KeyTransition = void (*)(uint32_t key);
extern KeyTransition KeyTransitionTable[4];
void InitKeyTransitionTable();

// Moves one key's state and counter on by the frame, from its down byte.
void RunKeyTransition(uint32_t key);

// A script's write of a key's frame counter: the sign must agree with the
// key's state (positive while held, negative while up), else 0 is stored.
// Keys outside the table are ignored.
void SetKeyCounterVariable(int64_t key, int64_t value);

// Key slot arithmetic of the joystick built-ins: joystick e's first four
// slots, and button e mod 32 of joystick e div 32 (signed, toward zero).
int64_t JoystickSlot(int64_t joystick, int64_t offset);
int64_t JoystickButtonSlot(int64_t element);
bool IsKeySlot(int64_t key);

// Back to the state at start (tests).
void ResetKeyStateTables();
