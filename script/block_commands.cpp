/*
 * Runs the block and loop commands of scripts by changing the current task's NextInstruction and
 * keeping two stacks, if frames and loop frames, whose depths live in the task. An opening command
 * fills the frame at the current depth and then raises the depth; the matching end command lowers
 * it. A jump to an end instruction therefore leaves that frame open, and the end command found
 * there closes it. Frames also store the depth of the other stack, so that a jump out of nested
 * blocks can put both depths right.
 */
#include <cstdlib>

#include "core/compiled_data/compiled_data_labels.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/flow_commands.h"
#include "script/predecode/argument_plans.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"

namespace {

int32_t Damaged() {
    ReportScriptErrorPlain(kErrorDamagedScript, 1);
    return -1;
}

const char* NameOf(uint8_t command) { return CommandNames[command] != nullptr ? CommandNames[command] : ""; }

// "no open block": the reporting command's name twice and the opener's name.
int32_t NotOpen(uint8_t command, uint8_t opener) {
    ReportScriptError(kErrorNoOpenBlock, 1, NameOf(command), NameOf(command), NameOf(opener));
    return -1;
}

// The frame of a depth, made on first use (a label may set depths whose
// frames were never reached).
template <typename Frame, int N>
Frame* EnsureFrame(Frame* (&frames)[N], int depth) {
    // Null means two things: a depth outside the array, which is not reported here, or a failed
    // allocation, which is. A new frame is all zeros and stays with the task for later blocks at
    // the same depth.
    if (depth < 0 || depth >= N) return nullptr;
    if (frames[depth] == nullptr) {
        frames[depth] = static_cast<Frame*>(std::calloc(1, sizeof(Frame)));
        if (frames[depth] == nullptr) ReportErrorPlain(kErrorOutOfMemory, 1);
    }
    return frames[depth];
}

// The running instruction's records; none (reported) when it has fewer than
// `needed`.
const ArgumentRecord* Records(uint32_t needed) {
    const ScriptTask* task = CurrentTask;
    if (task == nullptr || CurrentInstruction >= task->Code.InstructionCount ||
        task->Code.ArgumentCounts[CurrentInstruction] < needed) {
        Damaged();
        return nullptr;
    }
    return task->Code.FirstArguments[CurrentInstruction];
}

// Evaluates record k of the running instruction as a number by its value type.
bool EvaluateRecord(const ArgumentRecord* records, uint32_t k, int64_t* value) {
    const ScriptTask* task = CurrentTask;
    const ArgumentRecord& record = records[k];
    // The sum is formed in 64 bits so that a large offset cannot wrap round to a small one and
    // pass the bound.
    if (static_cast<uint64_t>(record.Offset) + record.Length > task->Code.ExpressionBytes) {
        Damaged();
        return false;
    }
    *value = EvalPlannedNumeric(PlannedRecordOf(task->Code, CurrentInstruction, k), record.ValueType,
                                task->Code.Expressions + record.Offset, record.Length);
    return HaltFlag == 0;
}

// n of the break and repeat commands: parameter 0, default 1.
bool CountArgument(uint8_t command, int64_t* n) {
    if (FetchCommandArguments(command) != 0) return false;
    *n = ArgValue(0, 1);
    return true;
}

}  // namespace

// Record 0 is the condition. Records 1 and 2 carry jump targets in their Length fields: where to
// go when it is false, 0 if there is no further branch, and the end of the block.
int32_t RunIfCommand() {
    const ArgumentRecord* records = Records(3);
    if (records == nullptr) return -1;
    ScriptTask* task = CurrentTask;
    if (task->IfDepth >= kIfFrameCount - 1) {
        ReportScriptError(kErrorNestingTooDeep, 1, NameOf(kCommandIf), NameOf(kCommandIf), int64_t{kIfFrameCount});
        return -1;
    }
    IfFrame* frame = EnsureFrame(task->IfFrames, task->IfDepth);
    if (frame == nullptr || EnsureFrame(task->IfFrames, task->IfDepth + 1) == nullptr) return -1;
    frame->LoopDepth = static_cast<uint8_t>(task->LoopDepth);
    frame->IfInstruction = CurrentInstruction;
    frame->EndInstruction = records[2].Length;
    // The block counts as open before its condition is tested, because a false result may jump
    // straight to the end of the block, where RunBlockEndCommand expects an open frame to close.
    ++task->IfDepth;
    int64_t condition = 0;
    if (!EvaluateRecord(records, 0, &condition)) return -1;
    if (condition == 0) task->NextInstruction = records[1].Length != 0 ? records[1].Length : records[2].Length;
    return 0;
}

int32_t RunElseIfCommand() {
    ScriptTask* task = CurrentTask;
    if (task->IfDepth <= 0) return NotOpen(kCommandElseIf, kCommandIf);
    if (task->Code.ArgumentCounts[CurrentInstruction] == 0) return 0;
    const ArgumentRecord* records = Records(2);
    if (records == nullptr) return -1;
    int64_t condition = 0;
    if (!EvaluateRecord(records, 0, &condition)) return -1;
    if (condition != 0) return 0;
    if (records[1].Length != 0) {
        task->NextInstruction = records[1].Length;
    } else {
        const IfFrame* innermost = EnsureFrame(task->IfFrames, task->IfDepth - 1);
        if (innermost == nullptr) return -1;
        task->NextInstruction = innermost->EndInstruction;
    }
    return 0;
}

// Reached when an earlier branch has run, so it skips to the end of the block. A false condition
// has to jump past this command to run the else body; landing on it would skip the body too.
int32_t RunElseCommand() {
    ScriptTask* task = CurrentTask;
    if (task->IfDepth <= 0) return NotOpen(kCommandElse, kCommandIf);
    const IfFrame* innermost = EnsureFrame(task->IfFrames, task->IfDepth - 1);
    if (innermost == nullptr) return -1;
    task->NextInstruction = innermost->EndInstruction;
    return 0;
}

int32_t RunBlockEndCommand() {
    ScriptTask* task = CurrentTask;
    if (task->IfDepth <= 0) return NotOpen(kCommandBlockEnd, kCommandIf);
    --task->IfDepth;
    if (IfFrame* left = EnsureFrame(task->IfFrames, task->IfDepth)) left->EndInstruction = 0;
    return 0;
}

namespace {

// Leaves n blocks at once, k being the outermost of them. With IfDepth 3 and n = 2, k is 1: a
// break sets the depth to 2 and goes to the end of frame 1, whose end command lowers it to 1; a
// repeat sets the depth to 1 and runs that if command again, which raises it to 2.
int32_t LeaveBlocks(uint8_t command, bool repeat) {
    int64_t n;
    if (!CountArgument(command, &n)) return -1;
    if (n < 1) return 0;
    ScriptTask* task = CurrentTask;
    // Compared in 64 bits before the cast below, so a huge n is refused and k cannot become
    // negative.
    if (n > task->IfDepth) return NotOpen(command, kCommandIf);
    const int k = task->IfDepth - static_cast<int>(n);
    const IfFrame* frame = EnsureFrame(task->IfFrames, k);
    if (frame == nullptr) return -1;
    task->IfDepth = static_cast<int8_t>(repeat ? k : k + 1);
    task->NextInstruction = repeat ? frame->IfInstruction : frame->EndInstruction;
    task->LoopDepth = static_cast<int8_t>(frame->LoopDepth < kLoopFrameCount ? frame->LoopDepth : 0);
    return 0;
}

}  // namespace

int32_t RunBlockBreakCommand() { return LeaveBlocks(kCommandBlockBreak, false); }
int32_t RunBlockRepeatCommand() { return LeaveBlocks(kCommandBlockRepeat, true); }

int32_t RunLoopCommand() {
    if (FetchCommandArguments(kCommandLoop) != 0) return -1;
    ScriptTask* task = CurrentTask;
    if (ArgumentSlots.Count < 2) return Damaged();
    if (static_cast<uint64_t>(ArgumentSlots.Offset[1]) + ArgumentSlots.Length[1] > task->Code.ExpressionBytes)
        return Damaged();
    const int64_t count =
        EvalNumeric(ArgumentSlots.ValueType[1], task->Code.Expressions + ArgumentSlots.Offset[1], ArgumentSlots.Length[1]);
    if (HaltFlag != 0) return -1;
    const uint32_t end = ArgumentSlots.Length[2];
    if (task->LoopDepth >= kLoopFrameCount - 1) {
        ReportScriptError(kErrorNestingTooDeep, 1, NameOf(kCommandLoop), NameOf(kCommandLoop), int64_t{64});
        return -1;
    }
    LoopFrame* frame = EnsureFrame(task->LoopFrames, task->LoopDepth);
    if (frame == nullptr) return -1;
    // NextInstruction is already past the loop command here, which makes it the first instruction
    // of the body; RunLoopEndCommand goes back to it.
    frame->BodyInstruction = task->NextInstruction;
    frame->IfDepth = static_cast<uint8_t>(task->IfDepth);
    frame->EndInstruction = end;
    frame->Counter = 1;
    frame->Count = count;
    ++task->LoopDepth;
    if (EnsureFrame(task->LoopFrames, task->LoopDepth) == nullptr) return -1;
    // A count of 0 still leaves the frame open, because the loop end command at the target closes
    // it: Counter 0 has reached Count 0, so the body does not run.
    if (count == 0) {
        frame->Counter = 0;
        task->NextInstruction = end;
    }
    return 0;
}

int32_t RunLoopEndCommand() {
    ScriptTask* task = CurrentTask;
    if (task->LoopDepth <= 0) {
        ReportScriptErrorPlain(kErrorNoOpenLoop, 1);
        return -1;
    }
    LoopFrame* frame = EnsureFrame(task->LoopFrames, task->LoopDepth - 1);
    if (frame == nullptr) return -1;
    // Counter is the number of the pass just finished. With Count 3 it is 1, 2 and then 3, and the
    // third test closes the loop. Count -1 repeats without limit; a count below -1 ends after one
    // pass.
    if (frame->Count != -1 && frame->Counter >= frame->Count) {
        --task->LoopDepth;
        frame->Counter = 0;
        frame->Count = 0;
        frame->BodyInstruction = 0;
        return 0;
    }
    ++frame->Counter;
    task->NextInstruction = frame->BodyInstruction;
    // Back to the if depth at the loop's start, so that blocks the body left open do not pile up
    // with each pass.
    task->IfDepth = static_cast<int8_t>(frame->IfDepth < kIfFrameCount ? frame->IfDepth : 0);
    return 0;
}

namespace {

// Makes loop k the innermost open one and jumps to its end command, which decides what happens
// next. A continue keeps the counters, so the end command counts the pass as usual.
int32_t LeaveLoops(uint8_t command, bool stop) {
    int64_t n;
    if (!CountArgument(command, &n)) return -1;
    if (n < 1) return 0;
    ScriptTask* task = CurrentTask;
    if (n > task->LoopDepth) return NotOpen(command, kCommandLoop);
    const int k = task->LoopDepth - static_cast<int>(n);
    LoopFrame* frame = EnsureFrame(task->LoopFrames, k);
    if (frame == nullptr) return -1;
    task->LoopDepth = static_cast<int8_t>(k + 1);
    task->NextInstruction = frame->EndInstruction;
    task->IfDepth = static_cast<int8_t>(frame->IfDepth < kIfFrameCount ? frame->IfDepth : 0);
    if (stop) {
        // With both at 0 the end command's test is true whatever the count was, -1 included.
        frame->Counter = 0;
        frame->Count = 0;
    }
    return 0;
}

}  // namespace

int32_t RunLoopBreakCommand() { return LeaveLoops(kCommandLoopBreak, true); }
int32_t RunLoopContinueCommand() { return LeaveLoops(kCommandLoopContinue, false); }

int32_t RunLabelExistsCommand() {
    if (FetchCommandArguments(kCommandLabelExists) != 0) return -1;
    if (!ArgGiven(2) || !ArgGiven(1)) return 0;
    // Without a name the query is for the empty name, which no label has.
    const uint8_t nameSlot = ArgumentSlotById[0];
    const uint8_t result = ArgumentSlotById[1];
    const int32_t found =
        ArgGiven(0) && FindLabel(ArgumentSlots.Text[nameSlot], ArgumentSlots.TextLength[nameSlot]) >= 0 ? 1 : 0;
    StoreNumberElement(ArgumentSlots.Variable[result], ArgumentSlots.Element[result], found);
    return HaltFlag != 0 ? -1 : 0;
}

int32_t RunEmptyCommand51() { return 0; }

// The arguments are still fetched, so an error in them ends the task's turn.
int32_t RunReservedCommand88() { return FetchCommandArguments(kCommandReserved88) != 0 ? -1 : 0; }
