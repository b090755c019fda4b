/*
 * Moves the running task to a label. The label's index comes from the instruction's first record,
 * either directly or through a name that is evaluated and looked up. The block depths at the
 * target are then computed and checked, frames are provided for them, and the task changes script
 * if needed. The task's depths and next instruction are written last, so a refused jump leaves
 * them as they were.
 */
#include <cstring>

#include "core/compiled_data/compiled_data_labels.h"
#include "core/errors/error_report.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/flow_commands.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"

namespace {

int32_t Damaged() {
    ReportScriptErrorPlain(kErrorDamagedScript, 1);
    return -1;
}

const char* NameOf(uint8_t command) { return CommandNames[command] != nullptr ? CommandNames[command] : ""; }

}  // namespace

int32_t RunJumpCommand() {
    ScriptTask* task = CurrentTask;
    const uint32_t pc = CurrentInstruction;
    if (task == nullptr || pc >= task->Code.InstructionCount || task->Code.ArgumentCounts[pc] < 1) return Damaged();
    const ArgumentRecord& record = task->Code.FirstArguments[pc][0];
    int64_t index;
    // A length at or above the bit is no length but a label index: the bit plus 5 means label 5.
    if (record.Length >= kResolvedLabelBit) {
        index = record.Length - kResolvedLabelBit;
    } else {
        // Added in 64 bits, since two large 32-bit values could wrap and pass the check.
        if (static_cast<uint64_t>(record.Offset) + record.Length > task->Code.ExpressionBytes) return Damaged();
        static char name[kExprTextBytes];
        const uint32_t length = EvalStringExprInt(name, task->Code.Expressions + record.Offset, record.Length);
        // Evaluating the text may have changed the current task; the old pointer is then not used
        // again.
        if (CurrentTask != task) return -1;
        index = FindLabel(name, length);
        if (index < 0) {
            ReportScriptError(kErrorLabelMissing, 1, static_cast<const char*>(name));
            return -1;
        }
    }
    if (LabelTable == nullptr || index < 0 || index >= LabelCount) return Damaged();
    const LabelRecord& label = LabelTable[index];
    int32_t ifDepth, loopDepth;
    // Inside a subroutine the caller's depths are added: a label at IF depth 2, called from depth
    // 3, gives 5.
    LabelDepthsForTask(task, label, &ifDepth, &loopDepth);
    if (loopDepth >= kLoopFrameCount) {
        ReportScriptError(kErrorNestingTooDeep, 1, NameOf(kCommandLoop), NameOf(kCommandLoop), int64_t{64});
        return -1;
    }
    // The IF frames hold depths 0 to 127, as deep as an IF may open blocks.
    if (ifDepth >= kIfFrameCount) {
        ReportScriptError(kErrorNestingTooDeep, 1, NameOf(kCommandIf), NameOf(kCommandIf), int64_t{kIfFrameCount});
        return -1;
    }
    // A label inside a block the task never opened still finds a frame at
    // every depth, so its ELSE, END or loop END cannot meet a missing one.
    if (EnsureTaskFrames(task, ifDepth, loopDepth) != 0) return -1;
    // The instruction number set below counts within the label's script, so the move has to
    // succeed first.
    if (label.Script != task->ScriptNumber && MoveTaskToScript(task, label.Script) != 0) return -1;
    // The checks above keep both depths small enough for a signed byte.
    task->IfDepth = static_cast<int8_t>(ifDepth);
    task->LoopDepth = static_cast<int8_t>(loopDepth);
    task->NextInstruction = label.Instruction;
    return 0;
}
