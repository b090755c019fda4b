/*
 * Translates the integer expressions in a script's argument records into short plans ahead of
 * execution, so that running them needs no parsing. BuildScriptPlans walks the instructions, has
 * PlanExpression turn suitable records into a constant, a variable read, a variable with one
 * constant, or a small stack program, and gathers the steps in one block owned by the script
 * record. RunPlannedProgram executes the stack programs. What cannot be planned keeps its default
 * form and is left to the evaluator.
 */
#include "script/predecode/argument_plans.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/command_handler.h"
#include "script/predecode/planned_instructions.h"
#include "script/script_code.h"

namespace {

// Also the size of the scratch array a caller must hand to PlanExpression.
constexpr int kMaxPlannedSteps = 64;

bool IsPlannedBinary(uint8_t op) {
    switch (op) {
    case '+': case '-': case '*': case '/': case '%': case '<': case '>': case 'S':
    case 'Z': case '=': case '!': case '&': case '|': case 'A': case 'O': case '^':
        return true;
    default:
        return false;
    }
}

// Runs steps that read no variable.
int64_t FoldConstants(const PlannedStep* steps, uint16_t count) {
    // No bounds are tested here: PlanExpression has already refused programs that would underflow
    // or overfill the stack.
    int64_t stack[kPlannedStackDepth];
    int depth = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const PlannedStep& s = steps[i];
        if (s.Code == 'c') {
            stack[depth++] = s.Constant;
        } else if (s.Code == 'R') {
            stack[depth - 1] = WrapNeg(stack[depth - 1]);
        } else {
            // The lower value is the left operand: pushing 7 and 2 before '-' computes 7 - 2.
            stack[depth - 2] = ApplyPlannedOperator(s.Code, stack[depth - 2], stack[depth - 1]);
            --depth;
        }
    }
    // An expression without steps counts as 0.
    return depth > 0 ? stack[0] : 0;
}

// An immediate of `bytes` bytes, sign-extended as the evaluator reads it.
int64_t Immediate(const uint8_t* p, uint16_t bytes) {
    switch (bytes) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: {
        // Copied bytewise because the payload can start at an odd address.
        int16_t x;
        std::memcpy(&x, p, 2);
        return x;
    }
    case 4: {
        int32_t x;
        std::memcpy(&x, p, 4);
        return x;
    }
    default: {
        int64_t x;
        std::memcpy(&x, p, 8);
        return x;
    }
    }
}

uint16_t ImmediateBytes(uint8_t op) {
    switch (op) {
    case 'B': return 1;
    case 'W': return 2;
    case 'I': return 4;
    case 'L': return 8;
    default: return 0;
    }
}

}  // namespace

// Each token is an operator byte, a 16-bit length with the low byte first, and that many payload
// bytes. The loop turns tokens into steps while tracking the stack depth they would need. Every
// early return leaves the plan at its defaults and the step count at 0, so half-written steps are
// not used.
void PlanExpression(const uint8_t* start, uint32_t length, PlannedRecord* plan, PlannedStep* steps,
                    uint16_t* stepCount) {
    *plan = PlannedRecord{};
    *stepCount = 0;
    if (start == nullptr) length = 0;
    const uint8_t* p = start;
    const uint8_t* end = start + length;
    uint16_t n = 0;
    int depth = 0;
    uint8_t sigil = 0;
    uint32_t variable = 0;
    bool reads = false;
    while (p < end) {
        // Anything the evaluator would refuse or treat other than as integer
        // arithmetic stays with the evaluator.
        if (end - p < 3) return;
        const uint8_t op = p[0];
        // The bytes 04 01 give 4 + 256 = 260.
        const uint16_t l = static_cast<uint16_t>(p[1] | (p[2] << 8));
        // Checked before the payload is touched, so a length running past the end refuses the
        // whole expression.
        if (static_cast<size_t>(end - p - 3) < l) return;
        const uint8_t* payload = p + 3;
        p += 3 + static_cast<size_t>(l);
        if (op == ',') continue;  // does nothing
        if (n >= kMaxPlannedSteps) return;
        PlannedStep& s = steps[n];
        s = PlannedStep{};
        if (const uint16_t bytes = ImmediateBytes(op); bytes != 0) {
            // A payload that is too short is refused; surplus bytes are skipped, since p already
            // stands at the next token.
            if (l < bytes) return;
            s.Code = 'c';
            s.Constant = Immediate(payload, bytes);
            ++depth;
        } else if (op == 'F') {
            if (l < 8) return;
            double d;
            std::memcpy(&d, payload, 8);
            s.Code = 'c';
            // Each float constant is cut to an integer on its own, before it takes part in
            // arithmetic: 2.9 enters as 2.
            s.Constant = TruncToI64(d);
            ++depth;
        } else if (op == 'H') {
            if (l < 3) return;
            const uint32_t number = static_cast<uint32_t>(payload[1] | (payload[2] << 8));
            // Built-in variables are computed when read, some with effects.
            if (number < kFirstUserVariable) return;
            s.Code = 'h';
            s.Sigil = payload[0] == '`' ? 1 : payload[0] == '#' ? 2 : 0;
            s.Variable = number;
            sigil = s.Sigil;
            variable = number;
            reads = true;
            ++depth;
        } else if (op == 'R') {
            if (depth < 1) return;
            s.Code = op;
        } else if (IsPlannedBinary(op)) {
            // A binary operator takes two values and leaves one. Refusing a shortage here is what
            // lets the runners index the stack without checks.
            if (depth < 2) return;
            s.Code = op;
            --depth;
        } else {
            return;
        }
        // Tested after the step's effect, so a program may fill the stack exactly but not go
        // beyond it.
        if (depth > kPlannedStackDepth) return;
        ++n;
    }
    plan->ReadsVariable = reads ? 1 : 0;
    plan->Sigil = sigil;
    plan->Variable = variable;
    // Without variable reads the result cannot change, so it is computed once and the step count
    // stays 0.
    if (!reads) {
        plan->Form = kPlanConstant;
        plan->Constant = FoldConstants(steps, n);
        return;
    }
    if (n == 1) {
        plan->Form = kPlanVariable;
        return;
    }
    // Covers a variable on the left and a constant on the right. The reverse order, such as 5
    // minus a variable, becomes a program.
    if (n == 3 && steps[0].Code == 'h' && steps[1].Code == 'c' && IsPlannedBinary(steps[2].Code)) {
        plan->Form = kPlanVariableOpConstant;
        plan->Variable = steps[0].Variable;
        plan->Sigil = steps[0].Sigil;
        plan->Operator = steps[2].Code;
        plan->Constant = steps[1].Constant;
        return;
    }
    plan->Form = kPlanProgram;
    // A push right before an operator becomes that operator's own operand:
    // the same values in half the steps for most expressions.
    uint16_t m = 0;
    // Compacts in place, which works because m never passes i. For a, b, 2, +, * the 2 merges into
    // the '+', while the '*' follows an operator and stays a step of its own: five steps become
    // four.
    for (uint16_t i = 0; i < n; ++i) {
        const PlannedStep& s = steps[i];
        if (IsPlannedBinary(s.Code) && m > 0 && (steps[m - 1].Code == 'c' || steps[m - 1].Code == 'h') &&
            steps[m - 1].Operand == 0) {
            PlannedStep& folded = steps[m - 1];
            // Operand keeps what the push was, constant or variable, while Code now holds the
            // operator; the value or variable number stays in the same step.
            folded.Operand = folded.Code;
            folded.Code = s.Code;
            continue;
        }
        steps[m++] = s;
    }
    *stepCount = m;
}

namespace {

// The plan's variable's record in the table as it is now.
void FindPlannedRecords(PlannedRecord* plan, PlannedStep* steps, uint16_t stepCount) {
    // Records are remembered for this state of the variable table only. The generation lets a
    // later run notice that the table has changed and its pointers must not be used.
    plan->TableGeneration = VariableTableGeneration;
    for (uint16_t i = 0; i < stepCount; ++i)
        if ((steps[i].Code == 'h' || steps[i].Operand == 'h') && steps[i].Variable < VariableCount)
            steps[i].Record = VariableTable[steps[i].Variable];
    // The remaining forms have no variable of their own to look up; a program's variables were
    // handled step by step above.
    if (plan->Form != kPlanVariable && plan->Form != kPlanVariableOpConstant) return;
    if (plan->Variable < VariableCount) plan->Record = VariableTable[plan->Variable];
}

}  // namespace

// Returns false as soon as a variable read fails, and then leaves the output value unwritten. The
// plan must come from PlanExpression, whose depth checks stand in for bounds tests here.
bool RunPlannedProgram(const PlannedRecord& plan, int64_t* value) {
    int64_t stack[kPlannedStackDepth];
    int depth = 0;
    // If the table has changed since planning, variables are found by number again instead of
    // through the stored records.
    const bool found = plan.TableGeneration == VariableTableGeneration;
    const PlannedStep* s = plan.Steps;
    auto read = [found](const PlannedStep& step, int64_t* value) {
        return found && step.Record != nullptr ? ReadPlannedVariable(step.Record, step.Variable, step.Sigil, value)
                                               : ReadPlannedVariable(step.Variable, step.Sigil, value);
    };
    for (uint16_t i = 0; i < plan.StepCount; ++i, ++s) {
        // A merged step takes its right operand from itself and changes the top of the stack, so
        // the depth stays the same.
        if (s->Operand != 0) {
            int64_t y = s->Constant;
            if (s->Operand == 'h' && !read(*s, &y)) return false;
            stack[depth - 1] = ApplyPlannedOperator(s->Code, stack[depth - 1], y);
            continue;
        }
        switch (s->Code) {
        case 'c': stack[depth++] = s->Constant; break;
        case 'h':
            if (!read(*s, &stack[depth])) return false;
            ++depth;
            break;
        case 'R': stack[depth - 1] = WrapNeg(stack[depth - 1]); break;
        default:
            stack[depth - 2] = ApplyPlannedOperator(s->Code, stack[depth - 2], stack[depth - 1]);
            --depth;
            break;
        }
    }
    *value = stack[0];
    return true;
}

namespace {

// A type qualifies when its table entry uses the integer evaluator itself, whose results the plans
// reproduce.
bool EvaluatesAsInteger(uint8_t valueType) {
    return valueType < kNumericEvaluatorCount && NumericEvaluatorTable[valueType].asInt == EvalIntExpr;
}

// The general decoder's checks of one instruction's records for its command.
bool PassesDecoderChecks(uint8_t command, const ArgumentRecord* records, uint32_t count, uint32_t expressionBytes,
                         PlannedRecord* plans) {
    if (count >= 100) return false;
    const uint32_t paramCount = command < CommandDefinitionCount ? ParamCounts[command] : 0;
    const uint8_t* kinds = ParamKinds[command];
    const uint8_t* ranges = ParamRangeCodes[command];
    for (uint32_t k = 0; k < count; ++k) {
        // Fills in kind and range code as it goes, so after a failure the records before the
        // failing one already carry theirs.
        const ArgumentRecord& r = records[k];
        if (r.ParamId >= 100 || r.ParamId >= paramCount || kinds == nullptr) return false;
        const uint8_t kind = kinds[r.ParamId];
        if (kind > kParamKindRaw) return false;
        // For the raw kind only the offset is checked, not the length. The sum is made in 64 bits
        // so that it cannot wrap.
        if (static_cast<uint64_t>(r.Offset) + (kind == kParamKindRaw ? 0 : r.Length) > expressionBytes) return false;
        plans[k].Kind = kind;
        plans[k].RangeCode = ranges != nullptr ? ranges[r.ParamId] : 0;
    }
    return true;
}

}  // namespace

bool BuildScriptPlans(ScriptCodeRecord* record, const uint8_t* instructions) {
    // Old plans go first, so a build that fails leaves the script with none rather than with
    // outdated ones.
    FreeScriptPlans(record);
    const uint32_t n = record->Code.InstructionCount;
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; ++i) total += record->Code.ArgumentCounts[i];
    // At least one element is requested, so a null result means that memory ran out and not that
    // the script is empty. The zeroed memory also serves as the default for records skipped below.
    auto* plans = static_cast<InstructionPlan*>(std::calloc(n > 0 ? n : 1, sizeof(InstructionPlan)));
    auto* recordPlans = static_cast<PlannedRecord*>(std::calloc(total > 0 ? total : 1, sizeof(PlannedRecord)));
    if (plans == nullptr || recordPlans == nullptr) {
        std::free(plans);
        std::free(recordPlans);
        return false;
    }
    std::vector<PlannedStep> steps;
    // Positions are kept instead of pointers because the vector moves its contents when it grows.
    std::vector<size_t> firstStep(total > 0 ? total : 1, 0);
    PlannedStep scratch[kMaxPlannedSteps];
    const uint8_t* expressions = record->Code.Expressions;
    const uint32_t bytes = record->Code.ExpressionBytes;
    size_t next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const ArgumentRecord* records = record->Code.FirstArguments[i];
        const uint32_t count = record->Code.ArgumentCounts[i];
        InstructionPlan& plan = plans[i];
        // Instructions are four bytes apart and start with the command number: instruction 3
        // begins at byte 12.
        const uint8_t command = instructions[4 * i];
        plan.Records = recordPlans + next;
        plan.Index = i;
        plan.Command = command;
        // A count above 255 loses its high bits here, but the check below refuses 100 and more, so
        // Checked stays 0 for such an instruction.
        plan.Count = static_cast<uint8_t>(count);
        plan.Kinds = ParamKinds[command];
        plan.Generation = CommandDefinitionGeneration;
        for (uint32_t k = 0; k < count; ++k) {
            const ArgumentRecord& r = records[k];
            PlannedRecord& p = recordPlans[next + k];
            if (!EvaluatesAsInteger(r.ValueType) || static_cast<uint64_t>(r.Offset) + r.Length > bytes) continue;
            uint16_t stepCount = 0;
            PlanExpression(expressions + r.Offset, r.Length, &p, scratch, &stepCount);
            FindPlannedRecords(&p, scratch, stepCount);
            firstStep[next + k] = steps.size();
            steps.insert(steps.end(), scratch, scratch + stepCount);
            p.StepCount = stepCount;
        }
        // Has to follow the planning loop: PlanExpression resets the whole record and would wipe
        // the kind and range code set here.
        plan.Checked = PassesDecoderChecks(command, records, count, bytes, recordPlans + next) ? 1 : 0;
        PlanInstructionShortcut(&plan, record->HandlerArrays[1] != nullptr ? record->HandlerArrays[1][i] : nullptr,
                                records, count);
        // Record plans lie back to back: counts of 2, 0 and 3 start at 0, 2 and 2.
        next += count;
    }
    PlannedStep* stepBlock = nullptr;
    if (!steps.empty()) {
        stepBlock = static_cast<PlannedStep*>(std::malloc(steps.size() * sizeof(PlannedStep)));
        if (stepBlock == nullptr) {
            std::free(plans);
            std::free(recordPlans);
            return false;
        }
        std::memcpy(stepBlock, steps.data(), steps.size() * sizeof(PlannedStep));
        // The block no longer moves, so positions can become pointers. Records without steps keep
        // a null pointer.
        for (uint64_t j = 0; j < total; ++j)
            if (recordPlans[j].StepCount != 0) recordPlans[j].Steps = stepBlock + firstStep[j];
    }
    // Reached only after every allocation has succeeded; from here the script record owns the
    // three blocks, and Code.Plans is a second pointer to the first of them.
    record->Plans = plans;
    record->RecordPlans = recordPlans;
    record->PlannedSteps = stepBlock;
    record->Code.Plans = plans;
    return true;
}

// Can be called repeatedly, since the pointers are cleared and freeing null does nothing.
// Code.Plans is cleared as well because it pointed into the freed memory.
void FreeScriptPlans(ScriptCodeRecord* record) {
    std::free(record->Plans);
    std::free(record->RecordPlans);
    std::free(record->PlannedSteps);
    record->Plans = nullptr;
    record->RecordPlans = nullptr;
    record->PlannedSteps = nullptr;
    record->Code.Plans = nullptr;
}
