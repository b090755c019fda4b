/*
 * Moves every key through a two-state machine: its state and the top bit of its down byte pick one
 * of four functions, which update the counter, state and press count. Callers must fill Down first
 * and run each key once per frame, since a second run would count the frame twice.
 */
#include "render/input/key_state.h"

#include <cstring>

KeyStateTablesData KeyStateTables = {};
KeyTransition KeyTransitionTable[4] = {};

const uint8_t TrackedKeyTable[kTrackedKeyCount] = {
    8,   9,   13,  16,  17,  18,  19,  27,  32,  33,  34,  35,  36,  37,  38,  39,  40,  44,  45,  46,
    47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  65,  66,  67,  68,  69,  70,  71,  72,  73,
    74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  96,  97,  98,
    99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
    119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 144, 145, 160,
    161, 162, 163, 164, 165, 186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222, 226};

namespace {

void DecKeyCounter(uint32_t key) { KeyStateTables.Counter[key] -= 1; }

void SetKeyPressed(uint32_t key) {
    KeyStateTables.Counter[key] = 1;
    KeyStateTables.State[key] = kKeyHeld;
    KeyStateTables.PressCount[key] += 1;
}

// A release sets -1, but a key never pressed also reaches -1, counting down from 0.
void ClearKeyState(uint32_t key) {
    KeyStateTables.Counter[key] = -1;
    KeyStateTables.State[key] = 0;
}

void IncKeyCounter(uint32_t key) { KeyStateTables.Counter[key] += 1; }

// Fills the table during static initialisation; before that its entries are null and a transition
// would call a null pointer.
struct TableInitialiser {
    TableInitialiser() { InitKeyTransitionTable(); }
} tableInitialiser;

}  // namespace

void InitKeyTransitionTable() {
    KeyTransitionTable[0] = DecKeyCounter;
    KeyTransitionTable[1] = SetKeyPressed;
    KeyTransitionTable[2] = ClearKeyState;
    KeyTransitionTable[3] = IncKeyCounter;
}

void RunKeyTransition(uint32_t key) {
    // A state byte is only ever 0 or 2; anything else is treated as up.
    const uint32_t state = KeyStateTables.State[key] == kKeyHeld ? kKeyHeld : 0;
    // A held key with down byte 0x80 gives 2 + 1 = 3 and counts on; with 0 it gives 2 and is
    // released.
    KeyTransitionTable[state + (KeyStateTables.Down[key] >> 7)](key);
}

bool IsKeySlot(int64_t key) { return key >= 0 && key < static_cast<int64_t>(kKeySlotCount); }

void SetKeyCounterVariable(int64_t key, int64_t value) {
    if (!IsKeySlot(key)) return;
    const bool held = KeyStateTables.State[key] == kKeyHeld;
    // For a held key 5 is stored and the next held frame makes it 6, while -5 becomes 0.
    KeyStateTables.Counter[key] = (held ? value > 0 : value < 0) ? value : 0;
}

int64_t JoystickSlot(int64_t joystick, int64_t offset) {
    return kJoystickFirstSlot + kJoystickSlots * joystick + offset;
}

// Element 37 is joystick 1, button offset 5: 384 + 36 + 4 + 5 = 429. The result is not
// range-checked here.
int64_t JoystickButtonSlot(int64_t element) {
    return JoystickSlot(element / 32, kJoystickButtonOffset + element % 32);
}

void ResetKeyStateTables() {
    std::memset(&KeyStateTables, 0, sizeof KeyStateTables);
    InitKeyTransitionTable();
}
