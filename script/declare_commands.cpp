// The declare commands (25 float, 50 integer, 92 text): the target names a
// variable with its dimension sizes as subscripts, the value fills every
// element.
#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "script/arguments.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"

namespace {

constexpr uint8_t kDeclareFloat = 25;
constexpr uint8_t kDeclareInt = 50;
constexpr uint8_t kDeclareString = 92;

// Holds the initial text of a text declaration. It is allocated on first use and kept for later
// declarations.
char* declareText = nullptr;

// The expression of a raw slot, checked against the running script's block 3.
bool SlotExpression(int slot, const uint8_t** start, uint32_t* length) {
    const ScriptTask* task = CurrentTask;
    if (task == nullptr) return false;
    // The sum is formed in 64 bits so that a large offset cannot wrap around and pass the check.
    if (static_cast<uint64_t>(ArgumentSlots.Offset[slot]) + ArgumentSlots.Length[slot] > task->Code.ExpressionBytes)
        return false;
    *start = task->Code.Expressions + ArgumentSlots.Offset[slot];
    *length = ArgumentSlots.Length[slot];
    return true;
}

int32_t Damaged() {
    ReportScriptErrorPlain(kErrorDamagedScript, 1);
    return -1;
}

int32_t Declare(uint8_t command, uint8_t type) {
    if (FetchCommandArguments(command) != 0) return -1;
    if (ArgumentSlots.Count < 1) return Damaged();
    const uint8_t* target;
    uint32_t targetLength;
    if (!SlotExpression(1, &target, &targetLength)) return Damaged();
    // In this mode the useful outcome is what the evaluator leaves in Expr: the variable, its
    // subscripts and their count. The mode is reset before the halt check, so an aborted
    // declaration does not leave it on for the next expression.
    Expr.TargetMode = 1;
    EvalNumeric(1, target, targetLength);
    Expr.TargetMode = 0;
    if (HaltFlag != 0) return -1;
    VariableRecord* v = FindVariable(Expr.LastVariable);
    if (v == nullptr) return Damaged();
    // The shape is copied before the value is evaluated, because that evaluation works with the
    // same Expr state. Subscripts 3 and 4 give a dimension count of 2 and sizes 3, 4 and then
    // zeros.
    v->DimensionCount = Expr.SubscriptCount;
    std::memset(v->Sizes, 0, sizeof v->Sizes);
    for (int k = 0; k < Expr.SubscriptCount && k < kMaxDimensions; ++k)
        v->Sizes[k] = static_cast<uint32_t>(Expr.Subscripts[k]);

    const uint8_t* value = nullptr;
    uint32_t valueLength = 0;
    if (ArgumentSlots.Count >= 2 && !SlotExpression(2, &value, &valueLength)) return Damaged();
    // Without a second slot the evaluators get a null expression of length 0, with type 1.
    const uint32_t valueType = ArgumentSlots.Count >= 2 ? ArgumentSlots.ValueType[2] : 1;
    int32_t result;
    if (type == kVarInt) {
        const int64_t initial = EvalNumeric(valueType, value, valueLength);
        // The evaluator returns a value, not a status, so a failure shows only in HaltFlag and has
        // to be caught before elements are allocated.
        if (HaltFlag != 0) return -1;
        result = AllocIntElements(v, initial);
    } else if (type == kVarFloat) {
        const double initial = EvalDouble(valueType + 5, value, valueLength);
        if (HaltFlag != 0) return -1;
        result = AllocFloatElements(v, initial);
    } else {
        if (declareText == nullptr) {
            declareText = static_cast<char*>(std::malloc(kScratchTextBytes));
            if (declareText == nullptr) {
                ReportErrorPlain(kErrorOutOfMemory, 1);
                return -1;
            }
        }
        // n is handed on as the text's length, so the allocation does not have to measure the
        // buffer.
        const uint32_t n = EvalString(3, declareText, value, valueLength);
        if (HaltFlag != 0) return -1;
        result = AllocStringElements(v, declareText, n);
    }
    return result != 0 ? -1 : 0;
}

}  // namespace

int32_t RunDeclareFloatCommand() { return Declare(kDeclareFloat, kVarFloat); }
int32_t RunDeclareIntCommand() { return Declare(kDeclareInt, kVarInt); }
int32_t RunDeclareStringCommand() { return Declare(kDeclareString, kVarString); }
