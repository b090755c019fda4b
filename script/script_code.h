// Compiled script files, loaded once each into a ScriptCodeRecord whose
// instructions are ready to call: one step-wrapper and one handler pointer
// per instruction.
//
// File "vtbin\vtt%05d.vbn": a 32-byte header (tag, version, instruction
// count n at 8, the four block sizes at 12..24), then the blocks one behind
// the other: 1 instructions (n x {u8 command, u8 argument count, u16 extra}),
// 2 argument records (12 bytes each), 3 expression byte code and texts,
// 4 line table (n x u32). Each block is XORed with ScriptKey byte (i mod 4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/command_handler.h"

struct InstructionPlan;
struct PlannedRecord;
struct PlannedStep;

// One argument of a compiled instruction (block 2).
struct ArgumentRecord {
    uint8_t ParamId;    // index of the parameter in the command's definition
    uint8_t Unused;
    uint8_t ValueType;  // 1 integer, 2 float, 3 text/integer, 4 text/float
    uint8_t Operator;   // 0 set, 1 add, 2 subtract, 3 multiply, 4 divide (assignment: 0..8)
    uint32_t Length;    // byte length of the expression in block 3
    uint32_t Offset;    // offset of the expression from the start of block 3
};
static_assert(sizeof(ArgumentRecord) == 12);

// A resolved jump label carries its index plus this in its length field.
inline constexpr uint32_t kResolvedLabelBit = 1u << 28;

// The blocks are scrambled with ScriptKey (core/files/pack_archive.h).

// The words a task copies from the record of the script it runs.
struct ScriptCodeWords {
    CommandHandler* const* HandlerPair;  // [0] step wrappers, [1] command handlers
    const uint16_t* ExtraWords;
    const uint8_t* ArgumentCounts;
    ArgumentRecord* const* FirstArguments;
    const uint8_t* Expressions;          // start of block 3
    const uint32_t* Lines;               // start of block 4
    // Bounds the runner and the evaluator keep to.
    uint32_t InstructionCount;
    uint32_t ExpressionBytes;
    // The arguments decided at load, one plan per instruction; none when
    // the script has none (they could not be made).
    const InstructionPlan* Plans;
};

enum ScriptLoadState : int8_t {
    kScriptNotTried = 0,
    kScriptLoaded = 1,
    kScriptMissing = 2,   // found nowhere or could not be read
    kScriptDamaged = 3,   // its sizes do not fit the file
    kScriptUnread = 4,    // found but not read: its reader has reported why
};

struct ScriptCodeRecord {
    int32_t InstructionCount;
    ScriptCodeWords Code;
    // The blocks' sizes and the file data, which stays for the run.
    uint32_t ArgumentBytes;
    uint8_t* FileData;
    size_t FileSize;
    int8_t State;
    CommandHandler* HandlerArrays[2];
    CommandHandler* Pair[2];       // what Code.HandlerPair points at
    ArgumentRecord* Arguments;     // block 2, copied aligned
    InstructionPlan* Plans;        // what Code.Plans points at
    PlannedRecord* RecordPlans;
    PlannedStep* PlannedSteps;
};

// One record pointer per script number (the script list's count); entries
// are made the first time their script is loaded, or tried.
extern ScriptCodeRecord** ScriptCodeTable;
extern uint32_t ScriptCodeCount;

// Reads a whole file by its "vtbin\..." name into a buffer from malloc
// (kept by the caller). 0 found and read, kScriptReadReported when it was
// found but could not be read and the reader has reported why (a pack that
// cannot be opened, a damaged entry), anything else when it was not found.
// Start-up points it at the resource locator; tests at their own files.
inline constexpr int32_t kScriptReadReported = 2;
using ScriptFileReader = int32_t (*)(const char* name, uint8_t** data, size_t* size);
void SetScriptFileReader(ScriptFileReader reader);

// ScriptCodeTable := count empty entries. 0, or -1 after 100010.
int32_t AllocScriptCodeTable(uint32_t count);
// Frees every record (tests and a second start in one process).
void ReleaseScriptCodeTable();

// 1 when the script is loaded (now or before), 0 when its file was not found
// (or the number is outside the script list), -1 when its contents do not fit
// together, -2 when its reader could not read it and has reported why.
// Nothing is reported here.
int32_t LoadScriptFile(uint16_t script);

// Builds a record from a file image already in memory (which the record then
// owns; it is unscrambled in place). Used by LoadScriptFile and by tests.
// 1 loaded, -1 damaged (the data is freed).
int32_t BuildScriptCodeRecord(ScriptCodeRecord* record, uint16_t script, uint8_t* data, size_t size);

// Label lookup used to resolve constant labels at load time: the label's
// index, or -1. Set by the label table's owner; none leaves every label to
// be looked up by name when its instruction runs.
using LabelLookup = int32_t (*)(const char* name, uint32_t length);
void SetLoadTimeLabelLookup(LabelLookup lookup);

// Command numbers whose labels the loader resolves.
inline constexpr uint8_t kCommandJump = 42;
inline constexpr uint8_t kCommandCall = 43;
