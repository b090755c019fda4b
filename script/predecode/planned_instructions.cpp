#include "script/predecode/planned_instructions.h"

#include "script/flow_commands.h"

void PlanInstructionShortcut(InstructionPlan* plan, CommandHandler handler, const ArgumentRecord* records,
                             uint32_t count) {
    plan->Shortcut = kShortcutNone;
    plan->ShortcutHandler = handler;
    // An unplanned record (general form) is one the evaluator must read; a
    // planned one also lies inside the expression block.
    auto integer = [&](uint32_t k) { return k < count && plan->Records[k].Form != kPlanGeneral; };
    if (handler == RunAssignCommand) {
        if (integer(0) && integer(1) && plan->Records[0].Form == kPlanVariable && plan->Records[0].Sigil == 0 &&
            records[0].Operator < kAssignOperatorCount) {
            plan->Shortcut = kShortcutAssign;
            plan->AssignOperator = records[0].Operator;
        }
    } else if (handler == RunIfCommand) {
        if (count >= 3 && integer(0)) {
            plan->Shortcut = kShortcutIf;
            plan->Targets[0] = records[1].Length;
            plan->Targets[1] = records[2].Length;
        }
    } else if (handler == RunJumpCommand) {
        if (count >= 1 && records[0].Length >= kResolvedLabelBit) {
            plan->Shortcut = kShortcutJump;
            plan->Targets[0] = records[0].Length - kResolvedLabelBit;
        }
    } else if (handler == RunBlockEndCommand) {
        plan->Shortcut = kShortcutBlockEnd;
    } else if (handler == RunLoopEndCommand) {
        plan->Shortcut = kShortcutLoopEnd;
    }
}
