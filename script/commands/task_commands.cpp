/*
 * Creates, repositions, deletes and queries script tasks, which live as payloads of nodes in the
 * task tree. Each handler fetches its arguments into shared slots, resolves the task name (an
 * empty one means the running task) and then works on the node's payload. CurrentTask and
 * CurrentTaskNode are shared with the runner, so deleting the running task must clear them before
 * its memory goes. A result of -1 ends the running task's turn, after a refusal as well as after
 * the task has deleted itself.
 */
#include "script/commands/task_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/compiled_data/compiled_data_labels.h"
#include "core/compiled_data/compiled_data_scripts.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/object_tree.h"
#include "render/layer_order.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/commands/call_stack_text.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"

namespace {

constexpr ErrorCode kErrorTaskIsGroup = 101293;
constexpr ErrorCode kErrorTaskMissing = 101400;
constexpr ErrorCode kErrorSystemTaskDelete = 101420;
constexpr char kSystemTaskPath[] = "SYSTEM";
constexpr int kRegisterParams = 10;
constexpr int kFirstIntRegisterParam = 4;
constexpr int kFirstFloatRegisterParam = 14;
// A text longer than this cannot come back through a text parameter.
constexpr int32_t kLongestRestorableText = 4095;

const char* NameParam() {
    const char* name = ArgText(0);
    return name != nullptr ? name : "";
}

// Resolves a task name against the task folder: 1 group, 0 leaf, -1 refused.
int32_t ResolveTaskName(const char* name, char (&path)[kObjectFolderBytes]) {
    return ResolveObjectPath(path, sizeof path, name, TaskFolder, 0);
}

// Gives null both for a missing node and for a node without a payload, so callers need to test
// only the task.
ScriptTask* TaskOf(const ObjectNode* node) { return node != nullptr ? static_cast<ScriptTask*>(node->Payload) : nullptr; }

// Frees a detached task node with everything below it.
void FreeTaskSubtree(ObjectNode* node) {
    // Each child is detached before it is freed, so FirstChild moves on to the next one and the
    // loop ends when none is left.
    while (node->FirstChild != nullptr) {
        ObjectNode* child = node->FirstChild;
        DetachNode(child);
        FreeTaskSubtree(child);
    }
    FreeScriptTask(TaskOf(node));
    // Cleared so that the node does not point at a freed task when it is released itself.
    node->Payload = nullptr;
    FreeObjectNode(node);
}

// A node counts as containing itself, and a null node is contained in nothing.
bool Contains(const ObjectNode* ancestor, const ObjectNode* node) {
    for (; node != nullptr; node = node->Parent)
        if (node == ancestor) return true;
    return false;
}

// Takes a task out of the tree. Its memory goes with it unless the running
// task lies below it: the runner still walks that subtree in this pass.
void DeleteTaskNode(ObjectNode* node) {
    // Detaching comes first in every case, so the task can no longer be found by path even when
    // its memory has to stay.
    DetachNode(node);
    if (node == CurrentTaskNode) {
        // Both globals are cleared before the free below, which would otherwise leave them
        // pointing at released memory.
        CurrentTask = nullptr;
        CurrentTaskNode = nullptr;
    } else if (Contains(node, CurrentTaskNode)) {
        // With A deleted while its child B runs, A leaves the tree but both stay allocated and B
        // remains the current task.
        return;
    }
    FreeTaskSubtree(node);
}

// The operator's result without wrapping: beyond 64 bits it stops at the
// end on the side of its sign.
int64_t SaturatedOperation(uint32_t op, int64_t current, int64_t operand) {
    int64_t result = 0;
    switch (op) {
    case 1:
        // A sum overflows only when both numbers have the same sign, so the operand's sign tells
        // which end was passed.
        if (__builtin_add_overflow(current, operand, &result)) return operand < 0 ? INT64_MIN : INT64_MAX;
        return result;
    case 2:
        // Subtracting a negative number moves upward, so the ends are the reverse of those for
        // addition.
        if (__builtin_sub_overflow(current, operand, &result)) return operand < 0 ? INT64_MAX : INT64_MIN;
        return result;
    case 3:
        if (__builtin_mul_overflow(current, operand, &result))
            return (current < 0) != (operand < 0) ? INT64_MIN : INT64_MAX;
        return result;
    default: return ApplyArgOperator(op, current, operand);
    }
}

// A priority is a signed 32-bit number: a result beyond it stops at its end
// rather than wrap to the other sign (2147483647 doubled must not come back
// negative and run the task last).
int32_t NewPriority(const ObjectNode* node) {
    const uint8_t slot = ArgumentSlotById[3];
    // The low 32 bits of the stored priority are read as signed. A node without a task starts from
    // 1, so operator 1 with 5 gives 6.
    const int64_t current =
        TaskOf(node) != nullptr ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(node->Priority))) : 1;
    const uint32_t op = ArgumentSlots.Operator[slot];
    int64_t result = SaturatedOperation(op, current, ArgumentSlots.Value[slot]);
    result = std::clamp<int64_t>(result, INT32_MIN, INT32_MAX);
    // These operators never leave a priority below 1: 3 minus 10 becomes 1, while operator 1
    // adding -10 to 3 keeps -7.
    if ((op == 2 || op == 3 || op == 4) && result < 1) result = 1;
    return static_cast<int32_t>(result);
}

// Points the task at a label with cleared registers and the given ones.
int32_t StartAtLabel(ScriptTask* task, const LabelRecord& label) {
    task->NextInstruction = label.Instruction;
    if (MoveTaskToScript(task, label.Script) != 0) return -1;
    // Starts at 1, so register 0 keeps its values. String buffers stay allocated and are emptied
    // through their first character.
    for (int k = 1; k < kTaskRegisterCount; ++k) {
        task->IntRegisters[k] = 0;
        task->FloatRegisters[k] = 0.0;
        if (task->StringRegisters[k] != nullptr) task->StringRegisters[k][0] = '\0';
    }
    // Parameters 4 to 13 fill integer registers 1 to 10, and 14 to 23 fill float registers 1 to
    // 10. This must follow the clearing loop, or the given values would be lost.
    for (int k = 0; k < kRegisterParams; ++k) {
        if (ArgGiven(kFirstIntRegisterParam + k)) task->IntRegisters[k + 1] = ArgValue(kFirstIntRegisterParam + k, 0);
        if (ArgGiven(kFirstFloatRegisterParam + k))
            task->FloatRegisters[k + 1] = static_cast<double>(ArgValue(kFirstFloatRegisterParam + k, 0));
    }
    return 0;
}

}  // namespace

// The steps run in a fixed order: find the task, set its priority, start it at a label, set the
// enable values, restore a saved position. When both a label and a saved position are given, the
// position is applied last and wins.
int32_t RunTaskSetupCommand() {
    if (FetchCommandArguments(kCommandTaskSetup) != 0) return -1;
    const char* name = NameParam();
    char path[kObjectFolderBytes] = "";
    ObjectNode* node = nullptr;
    if (name[0] == '\0') {
        node = CurrentTaskNode;
    } else {
        const int32_t kind = ResolveTaskName(name, path);
        if (kind < 0) return -1;
        if (kind == 1) {
            ReportScriptError(kErrorTaskIsGroup, 1, CommandNameOf(kCommandTaskSetup), static_cast<const char*>(path));
            return -1;
        }
        // Not finding the task is no error yet, because a label given in parameter 34 lets it be
        // created below.
        node = TaskRoot != nullptr ? FindObjectByPath(TaskRoot, path, kLookupLeaf) : nullptr;
    }

    // With parameter 37 given, parameter 3 is no priority change but the marker stored at the end.
    const bool priorityGiven = ArgGiven(3) && !ArgGiven(37);
    // Computed before any node is created, because a new node takes its priority at creation.
    const int32_t priority = priorityGiven ? NewPriority(node) : 1;
    if (priorityGiven && node != nullptr) SetLayerPriority(node, priority);

    if (node == nullptr && !ArgGiven(34)) {
        ReportScriptError(kErrorTaskMissing, 1, CommandNameOf(kCommandTaskSetup), static_cast<const char*>(path));
        return -1;
    }

    if (ArgGiven(34)) {
        const char* labelName = ArgText(34);
        const int32_t index = FindLabel(labelName, static_cast<uint32_t>(std::strlen(labelName)));
        if (index < 0 || LabelTable == nullptr || static_cast<uint32_t>(index) >= LabelCount) {
            ReportScriptError(kErrorLabelMissing, 1, labelName);
            return -1;
        }
        if (node == nullptr) {
            node = CreateNamedNode(TaskRoot, path, 0, priority);
            if (node == nullptr) return -1;
            if (AttachScriptPayload(node) == nullptr) {
                // No task without its record: the bare node goes again.
                DetachNode(node);
                FreeObjectNode(node);
                return -1;
            }
        }
        // Existing and newly created tasks meet here; a node without a task is refused.
        ScriptTask* task = TaskOf(node);
        if (task == nullptr || StartAtLabel(task, LabelTable[index]) != 0) return -1;
    }

    ScriptTask* task = TaskOf(node);
    if (task != nullptr) {
        if (ArgGiven(1)) task->Enable1 = static_cast<uint8_t>(ArgValue(1, 0));
        if (ArgGiven(2)) task->Enable2 = static_cast<uint8_t>(ArgValue(2, 0));
        if (ArgGiven(35)) {
            const uint8_t slot = ArgumentSlotById[35];
            // Remembered because decoding overwrites the script number.
            const uint16_t before = task->ScriptNumber;
            // Both failure results, 0 for a refused text and -1 for a null one, end the command.
            if (DecodeCallStackText(ArgumentSlots.Text[slot], ArgumentSlots.TextLength[slot], task) <= 0) return -1;
            // Decoding changes the number but not the code, so the task moves when the number
            // differs or when it has no HandlerPair yet. Otherwise its present code already fits.
            if ((task->ScriptNumber != before || task->Code.HandlerPair == nullptr) &&
                MoveTaskToScript(task, task->ScriptNumber) != 0)
                return -1;
        }
    }

    if (ArgGiven(37)) {
        RerunPassFlag = 1;
        if (ArgGiven(3)) RerunPriorityMarker = ArgValue(3, 0);
    }
    return 0;
}

int32_t RunTaskDeleteCommand() {
    if (FetchCommandArguments(kCommandTaskDelete) != 0) return -1;
    const char* name = NameParam();
    if (name[0] == '\0') {
        // A system task may not delete itself, and without a running task an empty name has
        // nothing to refer to.
        if (CurrentTask == nullptr || CurrentTask->SystemTask != 0) {
            ReportScriptError(kErrorSystemTaskDelete, 1, CommandNameOf(kCommandTaskDelete));
            return -1;
        }
        if (CurrentTaskNode != nullptr) DeleteTaskNode(CurrentTaskNode);
        CurrentTask = nullptr;
        CurrentTaskNode = nullptr;
        // This is the normal outcome, not an error: the running task is gone and must not go on to
        // its next instruction.
        return -1;
    }
    char path[kObjectFolderBytes];
    const int32_t kind = ResolveTaskName(name, path);
    if (kind < 0) return -1;
    // The resolved path is compared, not the name as typed, so a name completed from the task
    // folder is caught too.
    if (std::strcmp(path, kSystemTaskPath) == 0) {
        ReportScriptError(kErrorSystemTaskDelete, 1, CommandNameOf(kCommandTaskDelete));
        return -1;
    }
    ObjectNode* node =
        TaskRoot != nullptr ? FindObjectByPath(TaskRoot, path, kind == 1 ? kLookupGroup : kLookupLeaf) : nullptr;
    // The root is refused like a missing task, because the whole tree hangs from it.
    if (node == nullptr || node == TaskRoot) {
        ReportScriptError(kErrorTaskMissing, 1, CommandNameOf(kCommandTaskDelete), static_cast<const char*>(path));
        return -1;
    }
    // A task of the running task's name ends the turn, even in another folder.
    const bool sameName = CurrentTaskNode != nullptr && CurrentTaskNode->Name != nullptr && node->Name != nullptr &&
                          std::strcmp(node->Name, CurrentTaskNode->Name) == 0;
    // The names had to be compared before this call, which may free the node and clear
    // CurrentTaskNode.
    DeleteTaskNode(node);
    return sameName ? -1 : 0;
}

namespace {

// The line a task stands at: the running instruction's for the running
// task, the last one run for another; a task that has run nothing yet
// stands at its first instruction.
int64_t TaskLine(const ScriptTask* task) {
    const ScriptCodeWords& code = task->Code;
    if (code.Lines == nullptr || code.InstructionCount == 0) return 0;
    uint32_t at;
    // For another task the next instruction is one past the last one run: 12 means it stands at
    // 11. The test for 0 keeps the subtraction from wrapping.
    if (task == CurrentTask)
        at = CurrentInstruction;
    else
        at = task->NextInstruction == 0 ? 0 : task->NextInstruction - 1;
    return at < code.InstructionCount ? static_cast<int64_t>(code.Lines[at]) : 0;
}

// Frame 0 belongs to the first call still open, so its return script is the one the task was in
// before any of its open calls.
const CallFrame* OutermostCall(const ScriptTask* task) {
    return task->CallDepth > 0 ? task->CallFrames[0] : nullptr;
}

uint16_t OutermostScript(const ScriptTask* task) {
    const CallFrame* outer = OutermostCall(task);
    return outer != nullptr ? outer->ReturnScript : task->ScriptNumber;
}

const char* FileNameOf(uint16_t script) { return ScriptFileNames != nullptr ? ScriptFileName(script) : ""; }

}  // namespace

int32_t RunTaskInfoCommand() {
    if (FetchCommandArguments(kCommandTaskInfo) != 0) return -1;
    const uint8_t resultSlot = ArgumentSlotById[1];
    const uint32_t variable = resultSlot != 0 ? ArgumentSlots.Variable[resultSlot] : UINT32_MAX;
    const int64_t element = resultSlot != 0 ? ArgumentSlots.Element[resultSlot] : -1;
    const VariableRecord* record = FindVariable(variable);
    // The type of the receiving variable decides whether a missing task answers with an empty text
    // or with 0.
    const bool textResult = record != nullptr && record->Type == kVarString;

    const ObjectNode* node = CurrentTaskNode;
    const char* name = NameParam();
    if (name[0] != '\0') {
        char path[kObjectFolderBytes];
        if (ResolveTaskName(name, path) < 0) return -1;
        node = TaskRoot != nullptr ? FindObjectByPath(TaskRoot, path, kLookupLeaf) : nullptr;
    }
    const ScriptTask* task = TaskOf(node);
    // A missing task is an ordinary answer here, not an error, so a script can test for one with
    // parameter 2, which gives 1 for a task that exists.
    if (task == nullptr) {
        if (textResult)
            StoreStringElement(variable, element, "");
        else
            StoreNumberElement(variable, element, 0);
        return 0;
    }

    auto number = [&](int64_t value) {
        StoreNumberElement(variable, element, value);
        return 0;
    };
    // A text result is dropped when the receiving variable does not hold text, leaving it
    // unchanged.
    auto text = [&](const char* value) {
        if (textResult) StoreStringElement(variable, element, value);
        return 0;
    };
    const CallFrame* outer = OutermostCall(task);
    if (ArgGiven(2)) return number(1);
    if (ArgGiven(3)) return number(task->Enable1);
    if (ArgGiven(4)) return number(task->Enable2);
    if (ArgGiven(5)) return number(node->Priority);
    if (ArgGiven(6)) return text(FileNameOf(task->ScriptNumber));
    if (ArgGiven(9)) return text(FileNameOf(OutermostScript(task)));
    if (ArgGiven(8)) return number(TaskLine(task));
    // With calls open this is the line of the outermost call; with none, the task's own line.
    if (ArgGiven(11)) return number(outer != nullptr ? static_cast<int64_t>(outer->CallerLine) : TaskLine(task));
    if (ArgGiven(12)) return number(task->MessageWords[0]);
    if (ArgGiven(13)) return number(task->MessageWords[1]);
    if (ArgGiven(16)) return number(task->IfDepth);
    if (ArgGiven(17)) return number(task->CallDepth);
    if (ArgGiven(18)) return number(task->LoopDepth);
    if (ArgGiven(7)) return number(task->ScriptNumber);
    if (ArgGiven(10)) number(OutermostScript(task));
    if (ArgGiven(19) && textResult) {
        static char buffer[kCallStackTextBytes];
        const int32_t length = EncodeCallStackText(buffer, task);
        // Deep nesting can really pass the limit: 127 ifs take 2286 letters, 63 calls 1260 and 63
        // loops 2142, together 5688.
        if (length > kLongestRestorableText) {
            ReportScriptErrorPlain(kErrorExpressionLimit, 1);
            return -1;
        }
        // The length is passed along because the encoder writes no terminator.
        if (length >= 0) SetStringElementChecked(variable, element, buffer, static_cast<size_t>(length));
    }
    return 0;
}
