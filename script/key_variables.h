// The built-in variables of the input keys (144, 147 to 547): frame
// counters, press counts and key slots, reached through the project's key
// index map and the joysticks' slot arithmetic.
#pragma once

#include <cstdint>

// True when the number is one of them; *value is then what a read gives.
bool ReadKeyVariable(uint32_t number, int64_t element, int64_t* value);
// True when the number takes assignments here (144, 147 to 414); the value
// is then written.
bool AssignKeyVariable(uint32_t number, int64_t element, int64_t value);
