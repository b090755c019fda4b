// The math command (60): one function of one or two operands into a
// variable element, random integers from the engine's MT19937, the CRC-32
// of a text and the value of an integer expression text.
#pragma once

#include <cstdint>

inline constexpr uint8_t kCommandMath = 60;

// 0, or -1 when decoding its arguments failed.
int32_t RunMathCommand();

// lo + (a draw mod (hi - lo + 1)) over the 64-bit range, the bounds swapped
// when hi < lo; the whole range takes the draw itself.
int64_t RandomInRange(int64_t lo, int64_t hi, uint32_t draw);
