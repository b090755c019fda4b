/*
 * Maps built-in variable numbers to the key state tables. A number's distance from the start of
 * its range picks a key map entry or a joystick argument, and the slot found that way leads to a
 * frame counter, a press count or the slot number itself. Both entry points return whether the
 * number belongs to them, even when the slot turns out to be invalid.
 */
#include "script/key_variables.h"

#include "core/compiled_data/compiled_data_commands.h"
#include "render/input/key_state.h"

namespace {

// An invalid slot reads as 0 and, in SetPresses, swallows the write, so the tables are not indexed
// out of range.
int64_t CounterOf(int64_t key) { return IsKeySlot(key) ? KeyStateTables.Counter[key] : 0; }
int64_t PressesOf(int64_t key) { return IsKeySlot(key) ? KeyStateTables.PressCount[key] : 0; }
void SetPresses(int64_t key, int64_t value) {
    if (IsKeySlot(key)) KeyStateTables.PressCount[key] = value;
}

}  // namespace

// Number 150 reads the counter of map entry 3, and 284 the press count of the same entry. For an
// unknown number such as 145 the value is left untouched.
bool ReadKeyVariable(uint32_t n, int64_t e, int64_t* value) {
    if (n == 144) *value = e > 0 ? CounterOf(e) : 0;
    else if (n >= 147 && n <= 275) *value = CounterOf(KeyIndexMap[n - 147]);
    else if (n >= 276 && n <= 279) *value = CounterOf(JoystickSlot(e, n - 276));
    else if (n == 280) *value = CounterOf(JoystickButtonSlot(e));
    else if (n >= 281 && n <= 408) *value = PressesOf(KeyIndexMap[n - 281]);
    else if (n == 409) *value = 0;  // takes assignments only
    else if (n >= 410 && n <= 413) *value = PressesOf(JoystickSlot(e, n - 410));
    else if (n == 414) *value = PressesOf(JoystickButtonSlot(e));
    else if (n >= 415 && n <= 542) *value = KeyIndexMap[n - 415];
    else if (n >= 543 && n <= 546) *value = JoystickSlot(e, n - 543);
    else if (n == 547) *value = JoystickButtonSlot(e);
    else return false;
    return true;
}

bool AssignKeyVariable(uint32_t n, int64_t e, int64_t value) {
    if (n == 144) {
        // Elements of 0 or below are ignored, yet the assignment still counts as handled.
        if (e > 0) SetKeyCounterVariable(e, value);
    } else if (n >= 147 && n <= 275) {
        SetKeyCounterVariable(KeyIndexMap[n - 147], value);
    } else if (n >= 276 && n <= 279) {
        SetKeyCounterVariable(JoystickSlot(e, n - 276), value);
    } else if (n == 280) {
        SetKeyCounterVariable(JoystickButtonSlot(e), value);
    } else if (n >= 281 && n <= 409) {
        // 409 reaches map entry 128, which no read answers.
        SetPresses(KeyIndexMap[n - 281], value);
    } else if (n >= 410 && n <= 413) {
        SetPresses(JoystickSlot(e, n - 410), value);
    } else if (n == 414) {
        SetPresses(JoystickButtonSlot(e), value);
    } else {
        // Numbers 415 to 547 give slots and can only be read, so they end here too.
        return false;
    }
    return true;
}
