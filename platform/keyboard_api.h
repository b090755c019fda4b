// The system's keyboard state: the down and toggle bits of every virtual key
// (mouse buttons included) as of the last message the thread took.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kKeyboardStateBytes = 256;

// GetKeyboardState; the table is cleared when it cannot be read.
void ReadKeyboardState(uint8_t* state);
// SetKeyboardState from a table of zeros: every key up.
void ClearKeyboardState();

}  // namespace platform
