/*
 * Reads and clears the calling thread's key table; a failed read reports all keys as up.
 */
#include <windows.h>

#include <cstring>

#include "platform/keyboard_api.h"

namespace platform {

void ReadKeyboardState(uint8_t* state) {
    if (!GetKeyboardState(state)) std::memset(state, 0, kKeyboardStateBytes);
}

void ClearKeyboardState() {
    BYTE zeros[kKeyboardStateBytes] = {};
    SetKeyboardState(zeros);
}

}  // namespace platform
