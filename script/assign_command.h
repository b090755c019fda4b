// The assignment command (53): a target element, an operator 0..8 (set, add,
// subtract, multiply, divide, remainder, and, or, xor) and a value; a whole
// variable filled with one value; the built-in variables scripts may set.
#pragma once

#include <cstdint>

#include "script/script_arith.h"

inline constexpr uint8_t kCommandAssign = 53;
inline constexpr int kAssignOperatorCount = 9;

// Entry op for integer elements, op + 9 for float elements; an index outside
// the variable does nothing, and so do a divide or remainder by 0.
struct CompoundAssignEntry {
    void (*asInt)(uint32_t variable, int64_t index, int64_t value);
    void (*asFloat)(uint32_t variable, int64_t index, double value);
};
extern CompoundAssignEntry CompoundAssignTable[2 * kAssignOperatorCount];
void InitCompoundAssignTable();

// Applies operator op (0..8) to an integer or a double in place; false for
// an operator it does not know. The float forms of 5..8 work on the
// truncated values.
// (The integer form is inline: the runner's assignment shortcut uses it.)
inline bool ApplyIntOperator(uint32_t op, int64_t* e, int64_t v) {
    switch (op) {
    case 0: *e = v; return true;
    case 1: *e = WrapAdd(*e, v); return true;
    case 2: *e = WrapSub(*e, v); return true;
    case 3: *e = WrapMul(*e, v); return true;
    case 4: if (v != 0) *e = DivideI64(*e, v); return true;
    case 5: if (v != 0) *e = RemainderI64(*e, v); return true;
    case 6: *e &= v; return true;
    case 7: *e |= v; return true;
    case 8: *e ^= v; return true;
    default: return false;
    }
}
bool ApplyFloatOperator(uint32_t op, double* target, double value);

// 0, or -1 after a report (101140, 101150, 108230, or the evaluator's).
int32_t RunAssignCommand();
