// The flow-control commands built so far: IF blocks, loops, the jump to a
// label, the label query and the wait. Commands that read their records
// themselves (IF, ELSE IF, jump) take the ELSE and END targets from the
// records' length fields.
#pragma once

#include <cstdint>

#include "core/compiled_data/compiled_data_labels.h"
#include "script/script_code.h"
#include "script/script_task.h"

inline constexpr uint8_t kCommandElseIf = 11;
inline constexpr uint8_t kCommandIf = 44;
inline constexpr uint8_t kCommandElse = 45;
inline constexpr uint8_t kCommandBlockBreak = 46;
inline constexpr uint8_t kCommandBlockRepeat = 47;
inline constexpr uint8_t kCommandBlockEnd = 48;
inline constexpr uint8_t kCommandLabelExists = 52;
inline constexpr uint8_t kCommandLoop = 55;
inline constexpr uint8_t kCommandLoopBreak = 56;
inline constexpr uint8_t kCommandLoopContinue = 57;
inline constexpr uint8_t kCommandLoopEnd = 58;
inline constexpr uint8_t kCommandReturn = 79;
inline constexpr uint8_t kCommandReserved88 = 88;
inline constexpr uint8_t kCommandWait = 104;

// Command 42: the label of the first record (resolved at load time, or its
// text looked up by name: 108180 when unknown); the block depths become the
// label's, counted from the start of the running subroutine; the task moves
// into the label's script when it lies in another. 0, or -1 after a report.
int32_t RunJumpCommand();
// The block depths a jump to the label sets: the label's own, counted from
// the start of the running subroutine.
inline void LabelDepthsForTask(const ScriptTask* task, const LabelRecord& label, int32_t* ifDepth,
                               int32_t* loopDepth) {
    *ifDepth = label.IfDepth;
    *loopDepth = label.LoopDepth;
    if (task->CallDepth > 0) {
        const CallFrame* caller = task->CallFrames[task->CallDepth - 1];
        if (caller != nullptr) {
            *ifDepth += caller->IfDepthAtCall;
            *loopDepth += caller->LoopDepthAtCall;
        }
    }
}
// Command 104: parameter 0 (frames) or else parameter 1 (milliseconds) makes
// the running task wait and ends its turn (-1); neither goes on (0).
int32_t RunWaitCommand();

// IF blocks: 44 opens a block (record 1 condition, record 2 ELSE target,
// record 3 END), 11 ELSE IF, 45 ELSE, 48 END, 46 leaves n blocks, 47
// restarts the n-th enclosing block. 101300 when too few blocks are open;
// a 128th open block is refused with 101600.
int32_t RunIfCommand();
int32_t RunElseIfCommand();
int32_t RunElseCommand();
int32_t RunBlockEndCommand();
int32_t RunBlockBreakCommand();
int32_t RunBlockRepeatCommand();
// Loops: 55 opens one (slot 1 the count, -1 endless, slot 2 the END), 58 its
// END, 56 leaves n loops, 57 goes on with the n-th enclosing loop.
int32_t RunLoopCommand();
int32_t RunLoopEndCommand();
int32_t RunLoopBreakCommand();
int32_t RunLoopContinueCommand();
// 52: with parameter 2 given, stores 1 or 0 into parameter 1's element as
// the label of parameter 0 exists or not.
int32_t RunLabelExistsCommand();
// 51 does nothing; 88 decodes its arguments and does nothing else.
int32_t RunEmptyCommand51();
int32_t RunReservedCommand88();

// Command 43: calls a label as a subroutine with up to 16 integer, float and
// text arguments (counts in the extra word); 101600 at a 64th nesting.
// Command 79: returns up to 16 values of each kind to the caller; at call
// depth 0 it ends a task (its node leaves the tree) or, in the system task,
// reports 101300.
int32_t RunCallCommand();
int32_t RunReturnCommand();

// The three counts of a call's or return's extra word; false when one is
// above 16.
struct ExtraCounts {
    uint8_t ints, floats, texts;
};
bool DecodeExtraWord(uint16_t extra, ExtraCounts* counts);
