// The assignment command (53): a target element, an operator 0..8 (set, add,
// subtract, multiply, divide, remainder, and, or, xor) and a value; a whole
// variable filled with one value; the built-in variables scripts may set.
#pragma once

#include <cstdint>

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
bool ApplyIntOperator(uint32_t op, int64_t* target, int64_t value);
bool ApplyFloatOperator(uint32_t op, double* target, double value);

// 0, or -1 after a report (101140, 101150, 108230, or the evaluator's).
int32_t RunAssignCommand();
