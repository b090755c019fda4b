// The instructions a script's loops run most, decided at load: an
// assignment of an integer value to a plain integer variable, an IF on an
// integer condition, a jump to a resolved label, and the END of an IF block
// or of a loop. The runner runs such an instruction here, without the call
// through the handler table and the handler's own re-checks of what the
// load already settled.
//
// A shortcut only runs when it would do exactly what its handler does: it
// first looks at everything that could make the handler take another way (a
// variable of another type, a missing frame, a depth at its limit, a value
// the integer plan cannot give) and then hands the instruction to the
// handler untouched. So every error, with its location, still comes from
// the handler, and the evaluator's facts of the last access are left as the
// handler leaves them.
#pragma once

#include <climits>
#include <cstdint>

#include "core/compiled_data/compiled_data_labels.h"
#include "script/assign_command.h"
#include "script/flow_commands.h"
#include "script/predecode/argument_plans.h"
#include "script/script_task.h"

enum PlannedShortcut : uint8_t {
    kShortcutNone = 0,
    kShortcutAssign = 1,    // target: a user variable's element 0; value: an integer plan
    kShortcutIf = 2,        // condition: an integer plan
    kShortcutJump = 3,      // a label resolved at load
    kShortcutBlockEnd = 4,  // END of an IF block
    kShortcutLoopEnd = 5,   // END of a loop
    // The same assignment and IF whose every record is a constant or a plain
    // user variable's value (alone or with one operator and a constant),
    // their variables' records found at load: read straight from the
    // records while the variable table is the one they were found in.
    kShortcutAssignDirect = 6,
    kShortcutIfDirect = 7,
    // The same whose value is "variable op constant".
    kShortcutAssignVariableOp = 8,
    kShortcutIfVariableOp = 9,
    kShortcutKinds = 10,
};
// The runner indexes a table of 16 by the kind.
static_assert(kShortcutKinds <= 16);

// Sets the instruction's shortcut from its command's handler at load (its
// record plans made). None unless the handler is the engine's own.
void PlanInstructionShortcut(InstructionPlan* plan, CommandHandler handler, const ArgumentRecord* records,
                             uint32_t count);

// What a shortcut returns when the handler must run instead.
inline constexpr int32_t kRunTheHandler = INT32_MIN;

namespace shortcuts {

inline int32_t Assign(const InstructionPlan& plan) {
    // A declaration's target is read for its subscripts: the evaluator's own.
    if (Expr.TargetMode != 0) return kRunTheHandler;
    const PlannedRecord& target = plan.Records[0];
    const PlannedRecord& value = plan.Records[1];
    VariableRecord* v = PlannedRecordVariable(target);
    if (v == nullptr || v->Type != kVarInt) return kRunTheHandler;
    int64_t x;
    if (!PlannedValue(value, &x)) return kRunTheHandler;
    LeavePlannedFacts(target);
    LeavePlannedFacts(value);
    if (v->ElementCount > 0) ApplyIntOperator(plan.AssignOperator, &v->IntElements[0], x);
    return 0;
}

// The direct source variable's value as the integer evaluator reads it:
// false when only the evaluator can say (a float or a text in it).
inline bool DirectSourceValue(const InstructionPlan& plan, int64_t* value) {
    const VariableRecord* v = plan.DirectSource;
    if (v->Type == kVarInt) *value = v->ElementCount > 0 ? v->IntElements[0] : 0;
    else if (v->Type == kVarNone) *value = 0;
    else return false;
    return true;
}

// "variable op constant" on the source's value; the usual operators are
// tested ahead of the general switch.
inline int64_t DirectOperation(const InstructionPlan& plan, int64_t x) {
    if (plan.DirectOperator == '+') return WrapAdd(x, plan.DirectConstant);
    if (plan.DirectOperator == '<') return x < plan.DirectConstant;
    return ApplyPlannedOperator(plan.DirectOperator, x, plan.DirectConstant);
}

// The direct value of the plan (the assignment's value, the IF's
// condition), its source found in the table of the caller's generation:
// false when only the evaluator can say. `form` is the plan's own, or the
// one its kind stands for.
inline bool DirectValue(const InstructionPlan& plan, uint8_t form, int64_t* value) {
    if (form == kPlanConstant) {
        *value = plan.DirectConstant;
        return true;
    }
    int64_t x;
    if (!DirectSourceValue(plan, &x)) return false;
    *value = form == kPlanVariable ? x : DirectOperation(plan, x);
    return true;
}

// The direct assignment, its records' variables found in the table of
// `generation`: false (nothing changed) when the handler must run. The
// evaluator's facts are the caller's to leave.
inline bool AssignDirect(const InstructionPlan& plan, uint8_t form, uint32_t generation) {
    if (plan.DirectGeneration != generation) return false;
    VariableRecord* v = plan.DirectTarget;
    int64_t x;
    if (v->Type != kVarInt || !DirectValue(plan, form, &x)) return false;
    if (v->ElementCount <= 0) return true;
    if (plan.AssignOperator == 0) v->IntElements[0] = x;
    else ApplyIntOperator(plan.AssignOperator, &v->IntElements[0], x);
    return true;
}

// The direct IF, as AssignDirect.
inline bool IfDirect(ScriptTask* task, const InstructionPlan& plan, uint8_t form, uint32_t pc, uint32_t generation,
                     uint32_t* next) {
    const int depth = task->IfDepth;
    if (depth < 0 || depth >= kIfFrameCount - 1) return false;
    IfFrame* frame = task->IfFrames[depth];
    int64_t c;
    if (frame == nullptr || task->IfFrames[depth + 1] == nullptr || plan.DirectGeneration != generation ||
        !DirectValue(plan, form, &c))
        return false;
    frame->LoopDepth = static_cast<uint8_t>(task->LoopDepth);
    frame->IfInstruction = pc;
    frame->EndInstruction = plan.Targets[1];
    task->IfDepth = static_cast<int8_t>(depth + 1);
    if (c == 0) *next = plan.Targets[0] != 0 ? plan.Targets[0] : plan.Targets[1];
    return true;
}

inline int32_t If(ScriptTask* task, const InstructionPlan& plan, uint32_t pc, uint32_t* next) {
    const int depth = task->IfDepth;
    if (depth < 0 || depth >= kIfFrameCount - 1) return kRunTheHandler;
    IfFrame* frame = task->IfFrames[depth];
    if (frame == nullptr || task->IfFrames[depth + 1] == nullptr) return kRunTheHandler;
    const PlannedRecord& condition = plan.Records[0];
    int64_t c;
    if (Expr.TargetMode != 0 || !PlannedValue(condition, &c)) return kRunTheHandler;
    frame->LoopDepth = static_cast<uint8_t>(task->LoopDepth);
    frame->IfInstruction = pc;
    frame->EndInstruction = plan.Targets[1];
    ++task->IfDepth;
    LeavePlannedFacts(condition);
    if (c == 0) *next = plan.Targets[0] != 0 ? plan.Targets[0] : plan.Targets[1];
    return 0;
}

// The jump within the running script outside any subroutine, its frames
// all there: false (nothing changed) for every other case, which Jump takes.
// The target comes from the plan, so that the next instruction need not
// wait for the label to be read.
inline bool JumpDirect(ScriptTask* task, const InstructionPlan& plan, uint32_t* next) {
    const uint32_t index = plan.Targets[0];
    const LabelRecord* labels = LabelTable;
    if (labels == nullptr || index >= LabelCount || task->CallDepth > 0) return false;
    const LabelRecord& label = labels[index];
    if (label.Script != task->ScriptNumber || label.Instruction != plan.Targets[1]) return false;
    const int ifDepth = label.IfDepth;
    const int loopDepth = label.LoopDepth;
    // Most labels stand outside every block: only the frames of depth 0.
    if ((ifDepth | loopDepth) == 0) {
        if (task->IfFrames[0] == nullptr || task->LoopFrames[0] == nullptr) return false;
    } else {
        if (loopDepth >= kLoopFrameCount || ifDepth >= kIfFrameCount) return false;
        for (int d = ifDepth; d >= 0; --d)
            if (task->IfFrames[d] == nullptr) return false;
        for (int d = loopDepth; d >= 0; --d)
            if (task->LoopFrames[d] == nullptr) return false;
    }
    task->IfDepth = static_cast<int8_t>(ifDepth);
    task->LoopDepth = static_cast<int8_t>(loopDepth);
    *next = plan.Targets[1];
    return true;
}

inline int32_t Jump(ScriptTask* task, const InstructionPlan& plan, uint32_t* next) {
    const uint32_t index = plan.Targets[0];
    if (LabelTable == nullptr || index >= LabelCount) return kRunTheHandler;
    const LabelRecord& label = LabelTable[index];
    if (label.Script != task->ScriptNumber) return kRunTheHandler;
    int32_t ifDepth, loopDepth;
    LabelDepthsForTask(task, label, &ifDepth, &loopDepth);
    if (loopDepth >= kLoopFrameCount || ifDepth >= kIfFrameCount) return kRunTheHandler;
    // The frames are most often there already: only a missing one needs the call.
    bool made = true;
    for (int d = 0; d <= ifDepth; ++d) made = made && task->IfFrames[d] != nullptr;
    for (int d = 0; d <= loopDepth; ++d) made = made && task->LoopFrames[d] != nullptr;
    if (!made && EnsureTaskFrames(task, ifDepth, loopDepth) != 0) return -1;
    task->IfDepth = static_cast<int8_t>(ifDepth);
    task->LoopDepth = static_cast<int8_t>(loopDepth);
    *next = label.Instruction;
    return 0;
}

inline int32_t BlockEnd(ScriptTask* task) {
    const int depth = task->IfDepth;
    if (depth <= 0 || task->IfFrames[depth - 1] == nullptr) return kRunTheHandler;
    task->IfDepth = static_cast<int8_t>(depth - 1);
    task->IfFrames[depth - 1]->EndInstruction = 0;
    return 0;
}

inline int32_t LoopEnd(ScriptTask* task, uint32_t* next) {
    const int depth = task->LoopDepth;
    if (depth <= 0 || depth > kLoopFrameCount) return kRunTheHandler;
    LoopFrame* frame = task->LoopFrames[depth - 1];
    if (frame == nullptr) return kRunTheHandler;
    if (frame->Count != -1 && frame->Counter >= frame->Count) {
        task->LoopDepth = static_cast<int8_t>(depth - 1);
        frame->Counter = 0;
        frame->Count = 0;
        frame->BodyInstruction = 0;
        return 0;
    }
    ++frame->Counter;
    *next = frame->BodyInstruction;
    task->IfDepth = static_cast<int8_t>(frame->IfDepth < kIfFrameCount ? frame->IfDepth : 0);
    return 0;
}

}  // namespace shortcuts

// Runs instruction pc by its shortcut: the handler's result, with *next
// (pc + 1 on entry) set where the handler would set the task's next
// instruction; or kRunTheHandler with nothing changed.
inline int32_t RunInstructionShortcut(ScriptTask* task, const InstructionPlan& plan, uint32_t pc, uint32_t* next) {
    switch (plan.Shortcut) {
    case kShortcutAssign:
    case kShortcutAssignDirect:
    case kShortcutAssignVariableOp: return shortcuts::Assign(plan);
    case kShortcutIf:
    case kShortcutIfDirect:
    case kShortcutIfVariableOp: return shortcuts::If(task, plan, pc, next);
    case kShortcutJump: return shortcuts::Jump(task, plan, next);
    case kShortcutBlockEnd: return shortcuts::BlockEnd(task);
    case kShortcutLoopEnd: return shortcuts::LoopEnd(task, next);
    default: return kRunTheHandler;
    }
}
