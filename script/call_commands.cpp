/*
 * Runs the call and return commands with a stack of call frames indexed by the task's CallDepth. A
 * call at depth d puts the argument values into frame d + 1 and the way back into frame d. A
 * return at depth d puts its values into frame d - 1, so a frame holds both what its level was
 * called with and what was returned to it. The instruction's extra word tells how many integers,
 * floats and texts to copy. A return at depth 0 ends the task, except for a system task, where it
 * is an error.
 */
#include <cstdlib>
#include <cstring>

#include "core/compiled_data/compiled_data_labels.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/flow_commands.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"

namespace {

constexpr int kMaxValues = kTaskRegisterCount - 1;  // 16 of each kind

int32_t Damaged() {
    ReportScriptErrorPlain(kErrorDamagedScript, 1);
    return -1;
}

const char* NameOf(uint8_t command) { return CommandNames[command] != nullptr ? CommandNames[command] : ""; }

CallFrame* EnsureCallFrame(ScriptTask* task, int depth) {
    if (depth < 0 || depth >= kCallFrameCount) return nullptr;
    // Frames are kept for reuse, along with their text buffers. The zero fill matters: in a new
    // frame the text pointers start null with capacity 0.
    if (task->CallFrames[depth] == nullptr) {
        task->CallFrames[depth] = static_cast<CallFrame*>(std::calloc(1, sizeof(CallFrame)));
        if (task->CallFrames[depth] == nullptr) ReportErrorPlain(kErrorOutOfMemory, 1);
    }
    return task->CallFrames[depth];
}

// A raw parameter evaluated as a double; 0.0 when absent.
double RawDouble(int id, bool* given) {
    *given = ArgGiven(id);
    if (!*given) return 0.0;
    const uint8_t slot = ArgumentSlotById[id];
    const ScriptTask* task = CurrentTask;
    if (static_cast<uint64_t>(ArgumentSlots.Offset[slot]) + ArgumentSlots.Length[slot] > task->Code.ExpressionBytes) {
        Damaged();
        return 0.0;
    }
    return EvalDouble(7, task->Code.Expressions + ArgumentSlots.Offset[slot], ArgumentSlots.Length[slot]);
}

// Fills values of the three kinds from parameters intBase + k, floatBase + k
// and textBase + k (k from 1; absent ones are 0, 0.0 or empty, not given).
int32_t FillValues(const ExtraCounts& counts, int intBase, int floatBase, int textBase, int64_t* ints,
                   uint8_t* intGiven, double* floats, uint8_t* floatGiven, char** texts, uint32_t* capacities,
                   uint8_t* textGiven) {
    // The counts set the range, not the parameters that were given, so a counted value that was
    // left out overwrites what an earlier call left in the frame. Index 0 of the arrays is not
    // written.
    for (int k = 1; k <= counts.ints; ++k) {
        intGiven[k] = ArgGiven(intBase + k) ? 1 : 0;
        ints[k] = ArgValue(intBase + k, 0);
    }
    // Evaluating a float argument overwrites nothing the decode left for the
    // others: slots keep their values and texts.
    for (int k = 1; k <= counts.floats; ++k) {
        bool given = false;
        floats[k] = RawDouble(floatBase + k, &given);
        if (HaltFlag != 0) return -1;
        floatGiven[k] = given ? 1 : 0;
    }
    for (int k = 1; k <= counts.texts; ++k) {
        const int id = textBase + k;
        textGiven[k] = ArgGiven(id) ? 1 : 0;
        if (AssignStringBuffer(&texts[k], &capacities[k], textGiven[k] ? ArgText(id) : nullptr) != 0) return -1;
    }
    return 0;
}

}  // namespace

// The float count is split: its low two bits are the word's top two, the rest are the word's
// lowest three. For 0x4211 this gives ints = 2, texts = 1 and floats = 4 * 1 + 1 = 5. A field can
// reach 31, so the result must be tested before the counts are used as array bounds.
bool DecodeExtraWord(uint16_t extra, ExtraCounts* counts) {
    counts->ints = static_cast<uint8_t>((extra >> 3) & 31);
    counts->texts = static_cast<uint8_t>((extra >> 9) & 31);
    counts->floats = static_cast<uint8_t>(4 * (extra & 7) + (extra >> 14));
    return counts->ints <= kMaxValues && counts->texts <= kMaxValues && counts->floats <= kMaxValues;
}

int32_t RunCallCommand() {
    if (FetchCallArguments(kCommandCall) != 0) return -1;
    ScriptTask* task = CurrentTask;
    const uint32_t pc = CurrentInstruction;
    const int d = task->CallDepth;
    if (d >= kCallFrameCount - 1) {
        ReportScriptError(kErrorNestingTooDeep, 1, NameOf(kCommandCall), NameOf(kCommandCall), int64_t{64});
        return -1;
    }
    ExtraCounts counts;
    if (!DecodeExtraWord(task->Code.ExtraWords[pc], &counts) || !ArgGiven(0)) return Damaged();
    CallFrame* callee = EnsureCallFrame(task, d + 1);
    CallFrame* caller = EnsureCallFrame(task, d);
    if (callee == nullptr || caller == nullptr) return -1;
    callee->IntArgCount = counts.ints;
    callee->FloatArgCount = counts.floats;
    callee->TextArgCount = counts.texts;
    // The label's slot, taken before any float argument is evaluated.
    const uint8_t labelSlot = ArgumentSlotById[0];
    // A label resolved beforehand has its index split over two fields, the low byte in ValueType:
    // 0x2C there and 1 in Operator give 0x12C = 300. 0 means not resolved, so label 0 is always
    // looked up by name.
    const uint32_t resolved = ArgumentSlots.ValueType[labelSlot] | (ArgumentSlots.Operator[labelSlot] << 8);
    static char name[kExprTextBytes];
    std::memcpy(name, ArgumentSlots.Text[labelSlot], ArgumentSlots.TextLength[labelSlot] + 1);
    const uint32_t nameLength = ArgumentSlots.TextLength[labelSlot];
    if (!(ArgumentSlots.Count == 1)) {
        // Parameter 0 is the label, so integers are parameters 1 to 16, floats 17 to 32 and texts
        // 33 to 48.
        if (FillValues(counts, 0, 16, 32, callee->IntArgs, callee->IntArgGiven, callee->FloatArgs,
                       callee->FloatArgGiven, callee->TextArgs, callee->TextArgCapacity, callee->TextArgGiven) != 0)
            return -1;
    }
    int64_t index = resolved != 0 ? static_cast<int64_t>(resolved) : FindLabel(name, nameLength);
    if (index < 0) {
        ReportScriptError(kErrorLabelMissing, 1, static_cast<const char*>(name));
        return -1;
    }
    // A resolved index has not been through FindLabel, so it is checked against the table before
    // use.
    if (LabelTable == nullptr || index >= LabelCount) return Damaged();
    const LabelRecord& label = LabelTable[index];
    // Recorded before the move below, while ScriptNumber and task->Code still belong to the
    // calling script.
    caller->ReturnInstruction = pc + 1;
    caller->ReturnScript = task->ScriptNumber;
    caller->CallerLine = task->Code.Lines[pc];
    caller->IfDepthAtCall = static_cast<uint8_t>(task->IfDepth);
    caller->LoopDepthAtCall = static_cast<uint8_t>(task->LoopDepth);
    if (label.Script != task->ScriptNumber && MoveTaskToScript(task, label.Script) != 0) return -1;
    // Raised only after the move has succeeded, so a call that fails leaves the task at its old
    // depth.
    task->CallDepth = static_cast<int8_t>(d + 1);
    task->NextInstruction = label.Instruction;
    return 0;
}

int32_t RunReturnCommand() {
    if (FetchCommandArguments(kCommandReturn) != 0) return -1;
    ScriptTask* task = CurrentTask;
    const uint32_t pc = CurrentInstruction;
    const int d = task->CallDepth;
    if (d <= 0) {
        if (task->SystemTask != 0) {
            ReportScriptError(kErrorNoOpenBlock, 1, NameOf(kCommandReturn), NameOf(kCommandReturn),
                              NameOf(kCommandCall));
            return -1;
        }
        // A task's own end: its node leaves the tree and never runs again.
        // Nothing else holds a leaf task, so its memory goes too; the runner
        // sees CurrentTask cleared and does not touch it again.
        ObjectNode* node = CurrentTaskNode;
        CurrentTask = nullptr;
        CurrentTaskNode = nullptr;
        if (node != nullptr && node->Payload == task && node->FirstChild == nullptr) {
            DetachNode(node);
            node->Payload = nullptr;
            FreeScriptTask(task);
            FreeObjectNode(node);
        } else if (node != nullptr) {
            // A node that has children or holds another payload is only detached; neither it nor
            // the task is freed here.
            DetachNode(node);
        }
        // This is not an error: the nonzero result ends the turn, as the task has no next
        // instruction.
        return -1;
    }
    ExtraCounts counts;
    if (!DecodeExtraWord(task->Code.ExtraWords[pc], &counts)) return Damaged();
    CallFrame* caller = EnsureCallFrame(task, d - 1);
    if (caller == nullptr) return -1;
    caller->IntReturnCount = counts.ints;
    caller->FloatReturnCount = counts.floats;
    caller->TextReturnCount = counts.texts;
    if (ArgumentSlots.Count > 0) {
        // Integer value k is parameter k - 1, float k is 15 + k, text k is 31 + k.
        if (FillValues(counts, -1, 15, 31, caller->IntReturns, caller->IntReturnGiven, caller->FloatReturns,
                       caller->FloatReturnGiven, caller->TextReturns, caller->TextReturnCapacity,
                       caller->TextReturnGiven) != 0)
            return -1;
    }
    // The values must be filled in before this move, because float arguments are evaluated from
    // the expressions of the script that is returning.
    if (caller->ReturnScript != task->ScriptNumber && MoveTaskToScript(task, caller->ReturnScript) != 0) return -1;
    task->CallDepth = static_cast<int8_t>(d - 1);
    task->NextInstruction = caller->ReturnInstruction;
    return 0;
}
