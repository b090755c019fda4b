// The execution state of one script task, the payload of every node of the
// task tree (groups included).
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/script_code.h"

struct ObjectNode;

inline constexpr int kIfFrameCount = 128;
inline constexpr int kCallFrameCount = 64;
inline constexpr int kLoopFrameCount = 64;
inline constexpr int kTaskRegisterCount = 17;  // indexes 0..16

// One open IF block.
struct IfFrame {
    uint8_t LoopDepth;         // loop depth when the block opened
    uint32_t IfInstruction;    // index of the IF instruction
    uint32_t EndInstruction;   // index of the block's END (cleared when the block ends)
};

// One open counted or endless loop.
struct LoopFrame {
    uint8_t IfDepth;           // IF depth when the loop opened
    uint32_t BodyInstruction;  // first instruction of the body
    uint32_t EndInstruction;   // the loop's END
    int64_t Counter;           // starts at 1
    int64_t Count;             // -1 endless
};

// One subroutine call depth: where the call at this depth returns to, what
// the subroutine running at this depth received, and the values returned to
// the code running at this depth by the call it made.
struct CallFrame {
    uint8_t IfDepthAtCall;      // the caller's IF depth when the call at this depth was made
    uint8_t LoopDepthAtCall;    // and its loop depth
    uint32_t ReturnInstruction; // the instruction after that call
    uint16_t ReturnScript;      // the caller's script
    uint32_t CallerLine;        // the source line of that call
    int64_t IntArgs[kTaskRegisterCount];  // entry k = argument k (1..16); entry 0 unused
    double FloatArgs[kTaskRegisterCount];
    char* TextArgs[kTaskRegisterCount];   // none until a text arrives
    uint32_t TextArgCapacity[kTaskRegisterCount];
    int64_t IntReturns[kTaskRegisterCount];
    double FloatReturns[kTaskRegisterCount];
    char* TextReturns[kTaskRegisterCount];
    uint32_t TextReturnCapacity[kTaskRegisterCount];
    // Counts from the call's or return's extra word; presence k is 1 when
    // value k was given.
    uint8_t IntArgCount;
    uint8_t IntArgGiven[kTaskRegisterCount];
    uint8_t FloatArgCount;
    uint8_t FloatArgGiven[kTaskRegisterCount];
    uint8_t TextArgCount;
    uint8_t TextArgGiven[kTaskRegisterCount];
    uint8_t IntReturnCount;
    uint8_t IntReturnGiven[kTaskRegisterCount];
    uint8_t FloatReturnCount;
    uint8_t FloatReturnGiven[kTaskRegisterCount];
    uint8_t TextReturnCount;
    uint8_t TextReturnGiven[kTaskRegisterCount];
};

// Copies text into a frame's buffer, made on first use and grown only for a
// longer text; none empties the buffer. 0, or -1 after 100010.
int32_t AssignStringBuffer(char** buffer, uint32_t* capacity, const char* text);

struct ScriptTask {
    uint8_t SystemTask;        // 1 only for the task "SYSTEM"
    uint8_t TextEnd;           // set by the text-end command; cleared before the next turn
    uint32_t MessageWords[2];  // first two words of the last text-end instruction's first record
    uint8_t Enable1;           // the task (a group: its subtree) runs while Enable1 & Enable2
    uint8_t Enable2;
    uint32_t WaitFrames;       // decremented in each pass that visits the task
    uint32_t WaitUntil;        // ms of the multimedia timer before which it does not run; 0 none
    uint32_t WaitStart;        // the timer when the wait began: waits are measured from it
    uint32_t NextInstruction;
    ScriptCodeWords Code;      // of the running script
    uint16_t ScriptNumber;
    int8_t IfDepth;
    IfFrame* IfFrames[kIfFrameCount];
    int8_t CallDepth;
    CallFrame* CallFrames[kCallFrameCount];
    int8_t LoopDepth;
    LoopFrame* LoopFrames[kLoopFrameCount];
    int64_t IntRegisters[kTaskRegisterCount];
    double FloatRegisters[kTaskRegisterCount];
    char* StringRegisters[kTaskRegisterCount];  // none while no buffer exists (an empty text)
};

// Gives the node a new zeroed task, enabled, with its depth-0 frames (in the
// task's own allocation: freeing the task frees them). None when it cannot
// be allocated (fatal 100010).
ScriptTask* AttachScriptPayload(ObjectNode* node);
// Where task records come from (calloc's contract); nullptr restores calloc.
// Tests make it fail.
using TaskRecordAllocator = void* (*)(size_t count, size_t size);
void SetTaskRecordAllocator(TaskRecordAllocator allocator);
// Frees a task made by AttachScriptPayload with its deeper frames and its
// register buffers.
void FreeScriptTask(ScriptTask* task);

// Points the task at its script's code: loads the script when needed and
// copies the code words. A script that cannot be found reports 104060, one
// whose contents are damaged 104010 (both fatal, with the file's name), one
// that its reader could not read nothing more; the task is then left as it
// was. 0 or -1.
int32_t MoveTaskToScript(ScriptTask* task, uint16_t script);

// Makes the IF frames of depths 0..ifDepth and the loop frames of depths
// 0..loopDepth that do not exist yet (zeroed), so that a task set to depths
// it never opened (a jump into a block, a label's start) finds a frame at
// each. Depths outside the tables are left alone. 0, or -1 after 100010.
int32_t EnsureTaskFrames(ScriptTask* task, int ifDepth, int loopDepth);
// The same for the call frames of depths 0..callDepth.
int32_t EnsureTaskCallFrames(ScriptTask* task, int callDepth);

// Points a task at a label's place: its script (as MoveTaskToScript), the
// next instruction and the IF and loop depths in force there. An instruction
// outside the script reports 900060. 0 or -1 (reported).
int32_t PrimeTaskAt(ScriptTask* task, uint16_t script, uint32_t instruction, uint8_t ifDepth, uint8_t loopDepth);
