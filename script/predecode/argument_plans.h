// Argument records decided once, when their script loads. Every record gets
// a plan of how its expression evaluates as an integer: most arguments are a
// constant, one user variable, "variable op constant", or a short run of
// integer arithmetic, and those run here on a small integer stack without
// the byte-code evaluator. Everything else (texts, elements, built-in
// variables, float arithmetic, damaged tokens) keeps the general form and
// goes through the evaluator exactly as before, errors included.
//
// Every instruction also gets the result of the decoder's checks for its
// command (ids, kinds, offsets, counts). An instruction that passes them all
// is decoded from its plan; one that fails any goes through the general
// decoder, which reports the failure when the instruction runs, as a
// damaged record always has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/command_handler.h"
#include "script/expression.h"
#include "script/script_arith.h"
#include "script/script_code.h"
#include "script/variables.h"

enum PlannedForm : uint8_t {
    kPlanGeneral = 0,             // the byte-code evaluator
    kPlanConstant = 1,            // no variable: the value is known
    kPlanVariable = 2,            // one user variable's element 0 (its reference with a sigil)
    kPlanVariableOpConstant = 3,  // the same, then one operator with a constant
    kPlanProgram = 4,             // integer tokens run on an integer stack
};

// One step of an integer program: a push or an operator (the expression's
// own opcode byte).
struct PlannedStep {
    uint8_t Code;       // 'c' constant, 'h' variable, or the operator's opcode
    uint8_t Sigil;      // of a variable: 0 its value, else its reference
    // An operator whose right operand the step carries ('c' its Constant,
    // 'h' its variable) in place of a push before it; 0 takes it from the
    // stack.
    uint8_t Operand;
    uint32_t Variable;
    const VariableRecord* Record;  // as PlannedRecord::Record
    int64_t Constant;
};

inline constexpr int kPlannedStackDepth = 32;

struct PlannedRecord {
    uint8_t Form;
    uint8_t Operator;       // kPlanVariableOpConstant: the operator's opcode
    uint8_t Sigil;          // of the last variable token
    uint8_t ReadsVariable;  // a variable token is read: the last-access facts change
    uint8_t Kind;           // the parameter's kind for the instruction's command (checked instructions)
    uint8_t RangeCode;      // and its range code
    uint16_t StepCount;
    uint32_t Variable;      // the last variable token's number
    // Its record, found when the plan was made, while the variable table
    // of that generation stands (none: found by number).
    uint32_t TableGeneration;
    VariableRecord* Record;
    const PlannedStep* Steps;
    int64_t Constant;
};

inline constexpr uint64_t kFactsPending = uint64_t{1} << 40;
inline constexpr uint64_t kFactsRead = uint64_t{1} << 41;

struct InstructionPlan {
    // The runner's part first, in the plan's first 64 bytes. What it may do
    // in place of the handler (planned_instructions.h), and the targets the
    // instruction's records hold (jump: the label's index; IF: the ELSE and
    // END instructions).
    uint8_t Shortcut;
    uint8_t AssignOperator;
    // The direct shortcuts' operands, copied from the records' plans: the
    // assignment's target, and the value (the IF's condition): a constant,
    // or the source variable's value alone or with one operator and a
    // constant. Their records stand while the table is of DirectGeneration.
    uint8_t DirectForm;
    uint8_t DirectOperator;
    uint32_t Index;  // the instruction's own
    uint32_t Targets[2];
    uint32_t DirectGeneration;
    uint32_t Generation;  // CommandDefinitionGeneration when the checks were made
    VariableRecord* DirectTarget;
    const VariableRecord* DirectSource;
    int64_t DirectConstant;
    // The evaluator's facts of the last access a direct shortcut leaves (its
    // records have no sigil): facts = (facts & FactsKeep) | FactsSet on a
    // word that holds kFactsPending, kFactsRead and the variable of the last
    // record that reads one in its low 32 bits.
    uint64_t FactsKeep;
    uint64_t FactsSet;
    const PlannedRecord* Records;  // the instruction's records' plans, in record order
    CommandHandler ShortcutHandler;  // the handler the shortcut stands for
    // The command's parameter tables the checks were made against: the plan
    // stands only while they are the ones in force.
    const uint8_t* Kinds;
    uint8_t Command;
    uint8_t Checked;  // every record passed the decoder's checks
    uint8_t Count;
};

// Builds the plans of a loaded record (its records and labels final).
// False when there is no memory for them: the script then runs without.
bool BuildScriptPlans(ScriptCodeRecord* record, const uint8_t* instructions);
void FreeScriptPlans(ScriptCodeRecord* record);

// The plan of one expression, as the integer evaluator would run it (tests
// and the loader).
void PlanExpression(const uint8_t* start, uint32_t length, PlannedRecord* plan, PlannedStep* steps,
                    uint16_t* stepCount);

// ---- evaluation -------------------------------------------------------------

inline int64_t ApplyPlannedOperator(uint8_t op, int64_t x, int64_t y) {
    switch (op) {
    case '+': return WrapAdd(x, y);
    case '-': return WrapSub(x, y);
    case '*': return WrapMul(x, y);
    case '/': return y == 0 ? 0 : DivideI64(x, y);
    case '%': return y == 0 ? 0 : RemainderI64(x, y);
    case '<': return x < y;
    case '>': return x > y;
    case 'S': return x <= y;
    case 'Z': return x >= y;
    case '=': return x == y;
    case '!': return x != y;
    case '&': return (x != 0 && y != 0) ? 1 : 0;
    case '|': return (x != 0 || y != 0) ? 1 : 0;
    case 'A': return x & y;
    case 'O': return x | y;
    case '^': return x ^ y;
    default: return x;
    }
}

// A user variable's element 0 as the integer evaluator reads it; false when
// only the evaluator can say (no such variable, a float or a text).
inline bool ReadPlannedVariable(const VariableRecord* v, uint32_t number, uint8_t sigil, int64_t* value) {
    if (sigil != 0) {
        *value = v->Type != kVarNone ? static_cast<int64_t>(uint64_t{number} << 32) : 0;
        return true;
    }
    if (v->Type == kVarInt) {
        *value = v->ElementCount > 0 ? v->IntElements[0] : 0;
        return true;
    }
    if (v->Type == kVarNone) {
        *value = 0;
        return true;
    }
    return false;
}

inline bool ReadPlannedVariable(uint32_t number, uint8_t sigil, int64_t* value) {
    if (number >= VariableCount || VariableTable[number] == nullptr) return false;
    return ReadPlannedVariable(VariableTable[number], number, sigil, value);
}

// The record's own variable, through the record found at load while the
// table is the same.
inline VariableRecord* PlannedRecordVariable(const PlannedRecord& plan) {
    if (plan.TableGeneration == VariableTableGeneration && plan.Record != nullptr) return plan.Record;
    return FindVariable(plan.Variable);
}

inline bool ReadPlannedRecordVariable(const PlannedRecord& plan, int64_t* value) {
    if (plan.TableGeneration == VariableTableGeneration && plan.Record != nullptr)
        return ReadPlannedVariable(plan.Record, plan.Variable, plan.Sigil, value);
    return ReadPlannedVariable(plan.Variable, plan.Sigil, value);
}

bool RunPlannedProgram(const PlannedRecord& plan, int64_t* value);

// The record's integer value alone; false when the evaluator must run.
inline bool PlannedValue(const PlannedRecord& plan, int64_t* value) {
    switch (plan.Form) {
    case kPlanConstant: *value = plan.Constant; return true;
    case kPlanVariable: return ReadPlannedRecordVariable(plan, value);
    case kPlanVariableOpConstant: {
        int64_t x;
        if (!ReadPlannedRecordVariable(plan, &x)) return false;
        *value = ApplyPlannedOperator(plan.Operator, x, plan.Constant);
        return true;
    }
    case kPlanProgram: return RunPlannedProgram(plan, value);
    default: return false;
    }
}

// The facts an integer evaluation of the record leaves in the evaluator.
inline void LeavePlannedFacts(const PlannedRecord& plan) {
    Expr.Mode = kExprModeInt;
    Expr.ReferenceFlag = 0;
    Expr.DereferencedThrough = 0;
    Expr.SigilKind = plan.Sigil;
    if (plan.ReadsVariable != 0) {
        Expr.LastVariable = plan.Variable;
        Expr.LastElement = 0;
    }
}

// The record's integer value with the evaluator's facts of the last access
// left as the evaluator leaves them; false when the evaluator must run (and
// nothing has changed).
inline bool EvaluatePlanned(const PlannedRecord& plan, int64_t* value) {
    // A declaration's target is read for its subscripts: the evaluator's own.
    if (Expr.TargetMode != 0 || !PlannedValue(plan, value)) return false;
    LeavePlannedFacts(plan);
    return true;
}

// EvalNumeric of a record, from its plan where it has one (none: the
// evaluator).
inline int64_t EvalPlannedNumeric(const PlannedRecord* plan, uint32_t valueType, const uint8_t* start,
                                  uint32_t length) {
    int64_t v;
    if (plan != nullptr && EvaluatePlanned(*plan, &v)) return v;
    return EvalNumeric(valueType, start, length);
}

// The plan of record k of an instruction (none when the script has none;
// k must be below the instruction's argument count).
inline const PlannedRecord* PlannedRecordOf(const ScriptCodeWords& code, uint32_t instruction, uint32_t k) {
    return code.Plans != nullptr ? &code.Plans[instruction].Records[k] : nullptr;
}
