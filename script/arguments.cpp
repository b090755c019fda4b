#include "script/arguments.h"

#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "render/window_records.h"
#include "script/expression.h"
#include "script/predecode/argument_plans.h"
#include "script/script_arith.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"

ArgumentSlotTable ArgumentSlots;
uint8_t ArgumentSlotById[kParamIdCount];

namespace {

// The ids the last decode set, so that the next one clears only those.
uint8_t setIds[kArgumentSlotCount];
uint32_t setIdCount = 0;
// The plan whose records the slots' record fields and the map hold, as the
// last decode left them; none after any other decode.
const InstructionPlan* slotsPlan = nullptr;

void ClearSlotMap() {
    for (uint32_t i = 0; i < setIdCount; ++i) ArgumentSlotById[setIds[i]] = 0;
    setIdCount = 0;
    slotsPlan = nullptr;
}

// Record k's fields into slot k and its id into the map, as the general
// decoder does before it evaluates the record.
inline void MapRecord(const ArgumentRecord* records, uint32_t k) {
    const ArgumentRecord& r = records[k - 1];
    ArgumentSlots.ParamId[k] = r.ParamId;
    ArgumentSlots.ValueType[k] = r.ValueType;
    ArgumentSlots.Operator[k] = r.Operator;
    ArgumentSlots.Length[k] = r.Length;
    ArgumentSlots.Offset[k] = r.Offset;
    ArgumentSlotById[r.ParamId] = static_cast<uint8_t>(k);
    setIds[setIdCount++] = r.ParamId;
}

// A text parameter's value into slot k's buffer, made on first use. False
// when there is no memory for it (reported).
bool EvaluateTextSlot(uint32_t k, uint32_t valueType, const uint8_t* expr, uint32_t length) {
    if (ArgumentSlots.Text[k] == nullptr) {
        ArgumentSlots.Text[k] = static_cast<char*>(std::malloc(kExprTextBytes));
        if (ArgumentSlots.Text[k] == nullptr) {
            ReportErrorPlain(kErrorOutOfMemory, 1);
            return false;
        }
    }
    ArgumentSlots.TextLength[k] = EvalString(valueType, ArgumentSlots.Text[k], expr, length);
    return true;
}

struct RangeBounds {
    int64_t min;
    int64_t max;
};

// Codes 3 to 23: two-sided ranges tested on the low 32 bits.
constexpr RangeBounds kTwoSided[24] = {
    {0, 0},    {0, 0},    {1, 0},     {0, 1},     {0, 2},    {0, 3},    {1, 3},    {0, 4},
    {0, 8},    {1, 8},    {0, 15},    {0, 18},    {0, 256},  {1, 256},  {0, 512},  {0, 1024},
    {1, 1024}, {128, 1024}, {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192},
};

int32_t Damaged() {
    ReportScriptErrorPlain(kErrorDamagedScript, 1);
    return -1;
}

const char* NameOr(const char* name) { return name != nullptr ? name : ""; }

// Both bounds as given; the test is one unsigned comparison on the low 32
// bits, so a negative value fails.
bool InLow32Range(int64_t value, int64_t min, int64_t max) {
    const uint32_t low = static_cast<uint32_t>(value);
    return static_cast<uint32_t>(low - static_cast<uint32_t>(min)) <= static_cast<uint32_t>(max - min);
}

}  // namespace

int32_t CheckParamRange(uint8_t code, int64_t value, const char* commandName, const char* paramName) {
    const char* c = NameOr(commandName);
    const char* p = NameOr(paramName);
    switch (code) {
    case 0: return 0;
    case 1:
    case 2: {
        const int64_t min = code == 1 ? 0 : 1;
        if (value >= min) return 0;
        ReportScriptError(kErrorRangeMinimum, 1, c, p, value, min);
        return -1;
    }
    case 24:
        if (static_cast<uint32_t>(static_cast<uint32_t>(value) + 1u) <= 16777216u) return 0;
        ReportScriptError(kErrorColourOrNone, 1, c, p, value);
        return -1;
    case 25:
        if (static_cast<uint32_t>(value) <= 16777215u) return 0;
        ReportScriptError(kErrorColour, 1, c, p, value);
        return -1;
    case 26:
    case 27: {
        const WindowRecord& main = WindowRecords[0];
        const int64_t max = static_cast<int64_t>(code == 26 ? main.LogicalWidth : main.LogicalHeight) - 1;
        if (max >= 0 && InLow32Range(value, 0, max)) return 0;
        ReportScriptError(kErrorRangeTwoSided, 1, c, p, value, int64_t{0}, max);
        return -1;
    }
    case 28:
        if (value < 0) {
            ReportScriptError(kErrorRangeNegative, 1, c, p, value);
            return -1;
        }
        // Only the sign is a 64-bit test; the upper bound, like every other
        // bound, looks at the low 32 bits.
        if (static_cast<uint32_t>(value) >= 4u) {
            ReportScriptError(kErrorRangeFourOrMore, 1, c, p, value, int64_t{3});
            return -1;
        }
        return 0;
    default:
        if (code >= 3 && code <= 23) {
            const RangeBounds r = kTwoSided[code];
            if (InLow32Range(value, r.min, r.max)) return 0;
            ReportScriptError(kErrorRangeTwoSided, 1, c, p, value, r.min, r.max);
            return -1;
        }
        return 0;  // codes 29 and above are not checked
    }
}

int32_t DecodeArgumentRecords(uint8_t command, const ArgumentRecord* records, uint32_t count,
                              const uint8_t* expressions, uint32_t expressionBytes, bool callTexts) {
    ClearSlotMap();
    ArgumentSlots.Count = 0;
    if (count >= kArgumentSlotCount) return Damaged();
    ArgumentSlots.Count = static_cast<uint8_t>(count);
    const uint32_t paramCount = command < CommandDefinitionCount ? ParamCounts[command] : 0;
    for (uint32_t k = 1; k <= count; ++k) {
        const ArgumentRecord& r = records[k - 1];
        if (r.ParamId >= kParamIdCount || r.ParamId >= paramCount || ParamKinds[command] == nullptr)
            return Damaged();
        MapRecord(records, k);
        const uint8_t kind = ParamKinds[command][r.ParamId];
        // The expression must lie inside the script's expression block.
        if (static_cast<uint64_t>(r.Offset) + (kind == kParamKindRaw ? 0 : r.Length) > expressionBytes)
            return Damaged();
        const uint8_t* expr = expressions + r.Offset;
        switch (kind) {
        case kParamKindNumber:
            ArgumentSlots.Value[k] = EvalNumeric(r.ValueType, expr, r.Length);
            break;
        case kParamKindText:
            if (!EvaluateTextSlot(k, callTexts ? 3u : r.ValueType, expr, r.Length)) return -1;
            break;
        case kParamKindRaw:
            ArgumentSlots.RawExpression[k] = expr;
            continue;
        default:
            return Damaged();
        }
        // An evaluation that failed fatally stops the decode: the handler
        // must not act on what it left.
        if (HaltFlag != 0) return -1;
        ArgumentSlots.Variable[k] = Expr.LastVariable;
        ArgumentSlots.Element[k] = Expr.LastElement;
        ArgumentSlots.ReferenceFlag[k] = Expr.ReferenceFlag;
        // Range codes describe numbers; a text parameter has no value to test.
        if (kind == kParamKindNumber && ParamRangeCodes[command] != nullptr && ParamRangeCodes[command][r.ParamId] != 0) {
            const char* paramName = ParamNames[command] != nullptr ? ParamNames[command][r.ParamId] : nullptr;
            if (CheckParamRange(ParamRangeCodes[command][r.ParamId], ArgumentSlots.Value[k], CommandNames[command],
                                paramName) != 0)
                return -1;
        }
    }
    return 0;
}

namespace {

// A failure at slot k leaves the map as the general decoder would have
// left it: only the records up to k in it.
int32_t FailedAt(const ArgumentRecord* records, uint32_t k) {
    ClearSlotMap();
    for (uint32_t j = 1; j <= k; ++j) MapRecord(records, j);
    return -1;
}

// The decode of an instruction whose records passed every check at load.
// The record fields and the map are written only when another decode came
// between: a loop's instruction finds them as it left them. The facts of
// the last variable access stay in locals while planned records follow one
// another, and go to the evaluator before it runs and at the end.
int32_t DecodePlanned(uint8_t command, const InstructionPlan& plan, const ArgumentRecord* records,
                      const uint8_t* expressions) {
    const uint32_t count = plan.Count;
    const bool mapped = slotsPlan == &plan;
    if (!mapped) ClearSlotMap();
    ArgumentSlots.Count = static_cast<uint8_t>(count);
    const bool planned = Expr.TargetMode == 0;
    uint32_t lastVariable = Expr.LastVariable;
    int64_t lastElement = Expr.LastElement;
    const PlannedRecord* factsOf = nullptr;  // the planned record whose facts Expr still lacks
    auto leaveFacts = [&] {
        if (factsOf == nullptr) return;
        LeavePlannedFacts(*factsOf);
        Expr.LastVariable = lastVariable;
        Expr.LastElement = lastElement;
        factsOf = nullptr;
    };
    for (uint32_t k = 1; k <= count; ++k) {
        if (!mapped) MapRecord(records, k);
        const PlannedRecord& p = plan.Records[k - 1];
        const ArgumentRecord& r = records[k - 1];
        const uint8_t* expr = expressions + r.Offset;
        int64_t v;
        if (p.Kind == kParamKindNumber && planned && PlannedValue(p, &v)) {
            if (p.ReadsVariable != 0) {
                lastVariable = p.Variable;
                lastElement = 0;
            }
            factsOf = &p;
            ArgumentSlots.Value[k] = v;
            ArgumentSlots.Variable[k] = lastVariable;
            ArgumentSlots.Element[k] = lastElement;
            ArgumentSlots.ReferenceFlag[k] = 0;
            if (HaltFlag != 0) {
                leaveFacts();
                return FailedAt(records, k);
            }
        } else {
            leaveFacts();
            if (p.Kind == kParamKindNumber) {
                ArgumentSlots.Value[k] = EvalNumeric(r.ValueType, expr, r.Length);
            } else if (p.Kind == kParamKindText) {
                if (!EvaluateTextSlot(k, r.ValueType, expr, r.Length)) return FailedAt(records, k);
            } else {
                ArgumentSlots.RawExpression[k] = expr;
                continue;
            }
            if (HaltFlag != 0) return FailedAt(records, k);
            lastVariable = Expr.LastVariable;
            lastElement = Expr.LastElement;
            ArgumentSlots.Variable[k] = lastVariable;
            ArgumentSlots.Element[k] = lastElement;
            ArgumentSlots.ReferenceFlag[k] = Expr.ReferenceFlag;
        }
        if (p.RangeCode != 0 && p.Kind == kParamKindNumber) {
            const char* paramName = ParamNames[command] != nullptr ? ParamNames[command][r.ParamId] : nullptr;
            if (CheckParamRange(p.RangeCode, ArgumentSlots.Value[k], CommandNames[command], paramName) != 0) {
                leaveFacts();
                return FailedAt(records, k);
            }
        }
    }
    leaveFacts();
    slotsPlan = &plan;
    return 0;
}

// The plan stands while the command's tables are the ones it was checked
// against.
bool PlanStands(const InstructionPlan& plan, uint8_t command) {
    return plan.Checked != 0 && plan.Command == command && plan.Generation == CommandDefinitionGeneration &&
           plan.Kinds == ParamKinds[command];
}

int32_t FetchRunning(uint8_t command, bool callTexts) {
    const ScriptTask* task = CurrentTask;
    if (task == nullptr || task->Code.FirstArguments == nullptr ||
        CurrentInstruction >= task->Code.InstructionCount) {
        ClearSlotMap();
        ArgumentSlots.Count = 0;
        return Damaged();
    }
    if (!callTexts && task->Code.Plans != nullptr) {
        const InstructionPlan& plan = task->Code.Plans[CurrentInstruction];
        if (PlanStands(plan, command))
            return DecodePlanned(command, plan, task->Code.FirstArguments[CurrentInstruction], task->Code.Expressions);
    }
    return DecodeArgumentRecords(command, task->Code.FirstArguments[CurrentInstruction],
                                 task->Code.ArgumentCounts[CurrentInstruction], task->Code.Expressions,
                                 task->Code.ExpressionBytes, callTexts);
}

}  // namespace

int32_t FetchCommandArguments(uint8_t command) { return FetchRunning(command, false); }
int32_t FetchCallArguments(uint8_t command) { return FetchRunning(command, true); }

int64_t ApplyArgOperator(uint32_t op, int64_t current, int64_t operand) {
    switch (op) {
    case 0: return operand;
    case 1: return WrapAdd(current, operand);
    case 2: return WrapSub(current, operand);
    case 3: return WrapMul(current, operand);
    case 4: return operand == 0 ? current : DivideI64(current, operand);
    default: return current;
    }
}

int64_t ApplyArgOperatorClamped(uint32_t op, int64_t current, int64_t operand, int64_t min, int64_t max) {
    switch (op) {
    case 0: return operand;
    case 1: {
        const int64_t r = WrapAdd(current, operand);
        return r > max ? max : r;
    }
    case 2: {
        const int64_t r = WrapSub(current, operand);
        return r < min ? min : r;
    }
    case 3:
    case 4: {
        if (op == 4 && operand == 0) return current;
        const int64_t r = op == 3 ? WrapMul(current, operand) : DivideI64(current, operand);
        return r < min ? min : r > max ? max : r;
    }
    default: return current;
    }
}

int64_t ApplyArgOperatorMin(uint32_t op, int64_t current, int64_t operand, int64_t min) {
    switch (op) {
    case 0: return operand;
    case 1: return WrapAdd(current, operand);
    case 2:
    case 3:
    case 4: {
        if (op == 4 && operand == 0) return current;
        const int64_t r = op == 2   ? WrapSub(current, operand)
                          : op == 3 ? WrapMul(current, operand)
                                    : DivideI64(current, operand);
        return r < min ? min : r;
    }
    default: return current;
    }
}

void ResetArgumentSlots() {
    for (char*& t : ArgumentSlots.Text) {
        std::free(t);
        t = nullptr;
    }
    std::memset(&ArgumentSlots, 0, sizeof ArgumentSlots);
    std::memset(ArgumentSlotById, 0, sizeof ArgumentSlotById);
    setIdCount = 0;
    slotsPlan = nullptr;
}

void ForgetPlannedArguments() { slotsPlan = nullptr; }
