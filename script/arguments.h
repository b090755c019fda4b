// The argument decoder: turns the argument records of the running
// instruction into fixed slots that the handler reads by parameter id, with
// each number checked against its parameter's range code.
#pragma once

#include <cstdint>

#include "script/script_code.h"

inline constexpr int kArgumentSlotCount = 100;  // slots 1..99
inline constexpr int kParamIdCount = 100;        // ids 0..99

struct ArgumentSlotTable {
    uint32_t ParamId[kArgumentSlotCount];
    uint32_t ValueType[kArgumentSlotCount];
    uint32_t Operator[kArgumentSlotCount];
    uint32_t Length[kArgumentSlotCount];
    uint32_t Offset[kArgumentSlotCount];
    int64_t Value[kArgumentSlotCount];
    uint32_t Variable[kArgumentSlotCount];
    int64_t Element[kArgumentSlotCount];
    uint8_t ReferenceFlag[kArgumentSlotCount];
    // Start of a raw parameter's expression. Only its start is known to lie
    // inside the expression block: some raw records carry other numbers in
    // their length, so a handler that evaluates one checks Length first.
    const uint8_t* RawExpression[kArgumentSlotCount];
    char* Text[kArgumentSlotCount];  // 4096 bytes each, made on first use
    uint32_t TextLength[kArgumentSlotCount];
    uint8_t Count;                   // argument count of the running instruction
};

extern ArgumentSlotTable ArgumentSlots;
// Slot of each parameter id present (0 = not given).
extern uint8_t ArgumentSlotById[kParamIdCount];

// Decodes and checks the running instruction's arguments. 0, or -1 once the
// first failing argument has been reported (fatal).
int32_t FetchCommandArguments(uint8_t command);
// The same for the call command: its text parameters are always evaluated
// as text with integer arithmetic.
int32_t FetchCallArguments(uint8_t command);
// The same over explicit records (tests, and commands that decode records
// of their own).
int32_t DecodeArgumentRecords(uint8_t command, const ArgumentRecord* records, uint32_t count,
                              const uint8_t* expressions, uint32_t expressionBytes, bool callTexts);

// Checks a value against a range code; 0, or -1 after the report naming the
// command and parameter.
int32_t CheckParamRange(uint8_t rangeCode, int64_t value, const char* commandName, const char* paramName);

// Convenience readers by parameter id (slot 0 = absent).
inline bool ArgGiven(int id) { return id >= 0 && id < kParamIdCount && ArgumentSlotById[id] != 0; }
inline int64_t ArgValue(int id, int64_t fallback) {
    return ArgGiven(id) ? ArgumentSlots.Value[ArgumentSlotById[id]] : fallback;
}
inline const char* ArgText(int id) { return ArgGiven(id) ? ArgumentSlots.Text[ArgumentSlotById[id]] : nullptr; }

// An argument's operator applied to a current value (wrapping arithmetic;
// a divisor of 0 leaves the current value).
int64_t ApplyArgOperator(uint32_t op, int64_t current, int64_t operand);
int64_t ApplyArgOperatorClamped(uint32_t op, int64_t current, int64_t operand, int64_t min, int64_t max);
int64_t ApplyArgOperatorMin(uint32_t op, int64_t current, int64_t operand, int64_t min);

// Frees the slot text buffers.
void ResetArgumentSlots();
// The slots stop standing for the instruction decoded last (its script's
// plans are about to be freed).
void ForgetPlannedArguments();
