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
};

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
    case kShortcutAssign: return shortcuts::Assign(plan);
    case kShortcutIf: return shortcuts::If(task, plan, pc, next);
    case kShortcutJump: return shortcuts::Jump(task, plan, next);
    case kShortcutBlockEnd: return shortcuts::BlockEnd(task);
    case kShortcutLoopEnd: return shortcuts::LoopEnd(task, next);
    default: return kRunTheHandler;
    }
}
