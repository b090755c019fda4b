#include "script/predecode/planned_instructions.h"

#include "core/compiled_data/compiled_data_labels.h"
#include "script/flow_commands.h"

namespace {

// A record the direct shortcuts read themselves: a constant, or a user
// variable's value alone or with one operator and a constant, its record
// found at load.
bool IsDirect(const PlannedRecord& p) {
    if (p.Form == kPlanConstant) return true;
    return (p.Form == kPlanVariable || p.Form == kPlanVariableOpConstant) && p.Sigil == 0 && p.Record != nullptr;
}

// The value record's operands into the plan.
void PlanDirectValue(InstructionPlan* plan, const PlannedRecord& value) {
    plan->DirectForm = value.Form;
    plan->DirectOperator = value.Operator;
    plan->DirectGeneration = value.TableGeneration;
    plan->DirectSource = value.Record;
    plan->DirectConstant = value.Constant;
}

// The facts the instruction's first `count` records leave, in order.
void PlanFacts(InstructionPlan* plan, uint32_t count) {
    plan->FactsKeep = ~uint64_t{0};
    plan->FactsSet = kFactsPending;
    for (uint32_t k = 0; k < count; ++k) {
        const PlannedRecord& p = plan->Records[k];
        if (p.ReadsVariable != 0) {
            plan->FactsKeep = 0;
            plan->FactsSet = kFactsPending | kFactsRead | p.Variable;
        }
    }
}

}  // namespace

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
            if (plan->Records[0].Record != nullptr && IsDirect(plan->Records[1])) {
                plan->Shortcut = plan->Records[1].Form == kPlanVariableOpConstant ? kShortcutAssignVariableOp
                                                                                   : kShortcutAssignDirect;
                PlanDirectValue(plan, plan->Records[1]);
                plan->DirectTarget = plan->Records[0].Record;
                PlanFacts(plan, 2);
            }
        }
    } else if (handler == RunIfCommand) {
        if (count >= 3 && integer(0)) {
            plan->Shortcut = kShortcutIf;
            plan->Targets[0] = records[1].Length;
            plan->Targets[1] = records[2].Length;
            if (IsDirect(plan->Records[0])) {
                plan->Shortcut =
                    plan->Records[0].Form == kPlanVariableOpConstant ? kShortcutIfVariableOp : kShortcutIfDirect;
                PlanDirectValue(plan, plan->Records[0]);
                PlanFacts(plan, 1);
            }
        }
    } else if (handler == RunJumpCommand) {
        if (count >= 1 && records[0].Length >= kResolvedLabelBit) {
            plan->Shortcut = kShortcutJump;
            plan->Targets[0] = records[0].Length - kResolvedLabelBit;
            // The label's instruction as loaded: the runner goes there at
            // once and checks it against the label on the side.
            if (LabelTable != nullptr && plan->Targets[0] < LabelCount)
                plan->Targets[1] = LabelTable[plan->Targets[0]].Instruction;
        }
    } else if (handler == RunBlockEndCommand) {
        plan->Shortcut = kShortcutBlockEnd;
    } else if (handler == RunLoopEndCommand) {
        plan->Shortcut = kShortcutLoopEnd;
    }
}
