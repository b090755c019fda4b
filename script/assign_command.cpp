/*
 * Runs the script's assignment instruction: it finds the variable element the left expression
 * names, then evaluates the right one as that variable's type and stores it. RunAssignCommand
 * evaluates the left side for the facts it leaves in Expr, then branches: built-in variables go to
 * AssignBuiltIn, whole variables to the Alloc functions, integer and float elements through
 * CompoundAssignTable, and text elements are set or joined in place. CurrentTask and
 * CurrentInstruction must name the instruction beforehand. HaltFlag is tested after an evaluation
 * so that a failed one stores nothing.
 */
#include "script/assign_command.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "render/window_procedure.h"
#include "script/expression.h"
#include "script/key_variables.h"
#include "script/predecode/argument_plans.h"
#include "script/script_arith.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/text/message_text.h"
#include "script/variables.h"

CompoundAssignEntry CompoundAssignTable[2 * kAssignOperatorCount];

bool ApplyFloatOperator(uint32_t op, double* e, double v) {
    const int64_t te = TruncToI64(*e), tv = TruncToI64(v);
    switch (op) {
    case 0: *e = v; return true;
    case 1: *e += v; return true;
    case 2: *e -= v; return true;
    case 3: *e *= v; return true;
    case 4: if (v != 0.0) *e /= v; return true;
    case 5: if (tv != 0) *e = static_cast<double>(RemainderI64(te, tv)); return true;
    case 6: *e = static_cast<double>(te & tv); return true;
    case 7: *e = static_cast<double>(te | tv); return true;
    case 8: *e = static_cast<double>(te ^ tv); return true;
    default: return false;
    }
}

namespace {

// Null for a missing variable, another type or an index outside 0 to ElementCount - 1. The table
// entries then do nothing, so an assignment outside the array is ignored without a report.
int64_t* IntElement(uint32_t variable, int64_t index) {
    VariableRecord* v = FindVariable(variable);
    if (v == nullptr || v->Type != kVarInt || index < 0 || index >= v->ElementCount) return nullptr;
    return &v->IntElements[index];
}

double* FloatElement(uint32_t variable, int64_t index) {
    VariableRecord* v = FindVariable(variable);
    if (v == nullptr || v->Type != kVarFloat || index < 0 || index >= v->ElementCount) return nullptr;
    return &v->FloatElements[index];
}

template <uint32_t Op>
void IntEntry(uint32_t variable, int64_t index, int64_t value) {
    if (int64_t* e = IntElement(variable, index)) ApplyIntOperator(Op, e, value);
}

template <uint32_t Op>
void FloatEntry(uint32_t variable, int64_t index, double value) {
    if (double* e = FloatElement(variable, index)) ApplyFloatOperator(Op, e, value);
}

// Integer entries fill the first half of the table and float entries the second, each with the
// other pointer null. A float operator must therefore be looked up at op + kAssignOperatorCount.
template <uint32_t... Op>
void FillTable(std::integer_sequence<uint32_t, Op...>) {
    ((CompoundAssignTable[Op] = {IntEntry<Op>, nullptr}), ...);
    ((CompoundAssignTable[Op + kAssignOperatorCount] = {nullptr, FloatEntry<Op>}), ...);
}

// Fills the table during static initialisation, before main runs, so no caller has to set it up.
struct TableInitialiser {
    TableInitialiser() { InitCompoundAssignTable(); }
} tableInitialiser;

// Scratch texts kept for the run.
char* elementText = nullptr;
// Separate from elementText because a text join needs both at once: the tail is evaluated here
// while the joined text is built there.
char* appendText = nullptr;
char* builtInText = nullptr;

// Makes the buffer on first use. Null means the lack of memory has already been reported, so
// callers only return -1.
char* Scratch(char*& buffer) {
    if (buffer == nullptr) {
        buffer = static_cast<char*>(std::malloc(kExprTextBytes));
        if (buffer == nullptr) ReportErrorPlain(kErrorOutOfMemory, 1);
    }
    return buffer;
}

int32_t Fail(ErrorCode code) {
    ReportScriptErrorPlain(code, 1);
    return -1;
}

// The right-hand side, located but not yet evaluated. Which evaluator it goes to depends on the
// target's type, which is known only later.
struct Value {
    const uint8_t* start;
    uint32_t length;
    uint32_t type;
    const PlannedRecord* plan;
};

int64_t IntValue(const Value& v) { return EvalPlannedNumeric(v.plan, v.type, v.start, v.length); }
// The shift is added to the record's type code before evaluation. Float elements pass 10; built-in
// and whole-variable assignments pass 5.
double DoubleValue(const Value& v, uint32_t shift) { return EvalDouble(v.type + shift, v.start, v.length); }
uint32_t TextValue(const Value& v, char* out) { return EvalString(v.type, out, v.start, v.length); }

// The variable and element a reference names, if it is of the given type.
bool ReferencedElement(int64_t reference, uint8_t type, uint32_t* variable, int64_t* element) {
    *variable = static_cast<uint32_t>(static_cast<uint64_t>(reference) >> 32);
    *element = static_cast<int64_t>(static_cast<uint32_t>(reference));
    // The upper 32 bits of a reference are the variable and the lower 32 the element:
    // 0x000001F400000003 is variable 500, element 3. Built-in variables are refused, so a
    // reference cannot lead back into AssignBuiltIn. Both outputs are written even when the answer
    // is false.
    const VariableRecord* w = *variable >= kFirstUserVariable ? FindVariable(*variable) : nullptr;
    return w != nullptr && w->Type == type;
}

void SetFolder(char* folder, const char* text) { CopySjisBounded(folder, kObjectFolderBytes, text, std::strlen(text)); }

// Assigns to a variable below kFirstUserVariable. Each case evaluates the value in the form its
// target needs and checks HaltFlag before storing. For variables 50 to 52 the element number is
// itself a reference, which is split to find the real target.
int32_t AssignBuiltIn(uint32_t number, int64_t element, uint32_t op, const Value& value) {
    const VariableRecord* record = FindVariable(number);
    const uint8_t type = record != nullptr ? record->Type : static_cast<uint8_t>(kVarNone);
    ScriptTask* task = CurrentTask;
    CallFrame* call = task != nullptr ? task->CallFrames[task->CallDepth] : nullptr;
    switch (number) {
    case 50: {
        const int64_t v = IntValue(value);
        if (HaltFlag != 0) return -1;
        uint32_t w;
        int64_t e;
        if (!ReferencedElement(element, kVarInt, &w, &e)) return Fail(kErrorReferenceType);
        CompoundAssignTable[op].asInt(w, e, v);
        return 0;
    }
    case 51: {
        const double v = DoubleValue(value, 5);
        if (HaltFlag != 0) return -1;
        uint32_t w;
        int64_t e;
        if (!ReferencedElement(element, kVarFloat, &w, &e)) return Fail(kErrorReferenceType);
        StoreNumberElementFromFloat(w, e, v);
        return 0;
    }
    case 52: {
        char* text = Scratch(builtInText);
        if (text == nullptr) return -1;
        TextValue(value, text);
        if (HaltFlag != 0) return -1;
        uint32_t w;
        int64_t e;
        if (!ReferencedElement(element, kVarString, &w, &e)) return Fail(kErrorReferenceType);
        StoreStringElement(w, e, text);
        return HaltFlag != 0 ? -1 : 0;
    }
    case 53: {
        const int64_t v = IntValue(value);
        if (HaltFlag != 0) return -1;
        // Call arguments count from 1. An element outside the range, or a task without a call
        // frame, changes nothing, though the value has been evaluated by then.
        if (call != nullptr && element >= 1 && element <= call->IntArgCount) ApplyIntOperator(op, &call->IntArgs[element], v);
        return 0;
    }
    case 54: {
        const double v = DoubleValue(value, 5);
        if (HaltFlag != 0) return -1;
        // Float arguments take only plain assignment and the four arithmetic operators; with the
        // others they keep their value.
        if (call != nullptr && element >= 1 && element <= call->FloatArgCount && op <= 4)
            ApplyFloatOperator(op, &call->FloatArgs[element], v);
        return 0;
    }
    case 15:
    case 117:
    case 118:
    case 119:
    case 120:
    case 132:
    case 145:
    case 146: {
        const int64_t v = IntValue(value);
        if (HaltFlag != 0) return -1;
        // These are stored as plain values and the operator is not consulted. The request flags
        // keep only the low 8 bits, so assigning 256 stores 0, which is no request.
        if (number == 15) DroppedFileCount = static_cast<uint32_t>(v);
        else if (number == 117) MaximizeRequest = static_cast<uint8_t>(v);
        else if (number == 118) MinimizeRequest = static_cast<uint8_t>(v);
        else if (number == 119) CloseRequest = static_cast<uint8_t>(v);
        else if (number == 120) TitleDoubleClickRequest = static_cast<uint8_t>(v);
        else if (number == 132) MenuCommandId = v;
        else if (number == 145) LastKeyDown = static_cast<uint32_t>(v);
        else LastMouseButton = static_cast<uint32_t>(v);
        return 0;
    }
    case 122:
    case 123:
    case 128:
    case 131: {
        char* text = Scratch(builtInText);
        if (text == nullptr) return -1;
        TextValue(value, text);
        if (HaltFlag != 0) return -1;
        if (number == 122) OverwriteMessageText(text);
        else if (number == 123) OverwriteMessageMarks(text);
        else SetFolder(number == 128 ? GraphicsFolder : MenuFolder, text);
        return 0;
    }
    default:
        break;
    }
    // The remaining built-in floats accept an assignment without storing it. The value is still
    // evaluated, so a fatal error inside it stops the script.
    if (type == kVarFloat) {
        DoubleValue(value, 5);
        return HaltFlag != 0 ? -1 : 0;
    }
    // 145 and 146 are missing from this range because they were handled above as plain values.
    if (number == 144 || (number >= 147 && number <= 414)) {
        const int64_t v = IntValue(value);
        if (HaltFlag != 0) return -1;
        AssignKeyVariable(number, element, v);
        return 0;
    }
    return Fail(kErrorBuiltInNotAssignable);
}

}  // namespace

void InitCompoundAssignTable() { FillTable(std::make_integer_sequence<uint32_t, kAssignOperatorCount>{}); }

int32_t RunAssignCommand() {
    ScriptTask* task = CurrentTask;
    const uint32_t pc = CurrentInstruction;
    if (task == nullptr || pc >= task->Code.InstructionCount || task->Code.ArgumentCounts[pc] < 2) return Fail(kErrorDamagedScript);
    const ArgumentRecord* records = task->Code.FirstArguments[pc];
    const uint32_t bytes = task->Code.ExpressionBytes;
    // The sum is taken in 64 bits because in 32 it could wrap: offset 0xFFFFFFF0 with length 0x20
    // would come out as 0x10 and pass.
    for (int k = 0; k < 2; ++k)
        if (static_cast<uint64_t>(records[k].Offset) + records[k].Length > bytes) return Fail(kErrorDamagedScript);
    const uint32_t op = records[0].Operator;
    // The operator later indexes CompoundAssignTable, so it has to be bounded before any use.
    if (op >= kAssignOperatorCount) return Fail(kErrorDamagedScript);
    const uint8_t* expressions = task->Code.Expressions;
    const Value value{expressions + records[1].Offset, records[1].Length, records[1].ValueType,
                      PlannedRecordOf(task->Code, pc, 1)};

    // The number this returns is discarded. What counts is the variable, element and reference
    // flag that the evaluation leaves in Expr.
    EvalPlannedNumeric(PlannedRecordOf(task->Code, pc, 0), records[0].ValueType, expressions + records[0].Offset,
                       records[0].Length);
    if (HaltFlag != 0) return -1;
    // These have to be copied before the right-hand side is evaluated, since that evaluation
    // leaves its own facts in Expr.
    const uint32_t number = Expr.LastVariable;
    const int64_t element = Expr.LastElement;
    const bool whole = Expr.ReferenceFlag != 0;
    VariableRecord* v = FindVariable(number);
    if (v == nullptr) return Fail(kErrorDamagedScript);

    // A built-in variable named as a whole is accepted without effect, and its value is not even
    // evaluated.
    if (number < kFirstUserVariable) return whole ? 0 : AssignBuiltIn(number, element, op, value);
    // A dereference reaches its variable only as the type it names: an
    // integer, float or text reference to a variable of another type would
    // overwrite that variable with a value of the wrong kind. Of the right
    // type, the target takes the operator like any element.
    const uint32_t through = Expr.DereferencedThrough;
    if (!whole && through >= 50 && through <= 52) {
        static constexpr uint8_t kReferencedType[] = {kVarInt, kVarFloat, kVarString};
        if (v->Type != kReferencedType[through - 50]) return Fail(kErrorReferenceType);
    }

    // An assignment to the whole variable hands the value to the Alloc function for its type. The
    // operator plays no part here.
    if (whole) {
        switch (v->Type) {
        case kVarInt: {
            const int64_t x = IntValue(value);
            if (HaltFlag != 0) return -1;
            return AllocIntElements(v, x) != 0 ? -1 : 0;
        }
        case kVarFloat: {
            const double x = DoubleValue(value, 5);
            if (HaltFlag != 0) return -1;
            return AllocFloatElements(v, x) != 0 ? -1 : 0;
        }
        case kVarString: {
            char* text = Scratch(appendText);
            if (text == nullptr) return -1;
            const uint32_t n = TextValue(value, text);
            if (HaltFlag != 0) return -1;
            return AllocStringElements(v, text, n) != 0 ? -1 : 0;
        }
        default:
            return Fail(kErrorWrongVariableType);
        }
    }

    switch (v->Type) {
    case kVarInt: {
        const int64_t x = IntValue(value);
        if (HaltFlag != 0) return -1;
        CompoundAssignTable[op].asInt(number, element, x);
        return 0;
    }
    case kVarFloat: {
        const double x = DoubleValue(value, 10);
        if (HaltFlag != 0) return -1;
        // The offset selects the float half: operator 2 is entry 2 + kAssignOperatorCount. As with
        // integers, an index outside the array still returns 0.
        CompoundAssignTable[op + kAssignOperatorCount].asFloat(number, element, x);
        return 0;
    }
    case kVarString: {
        char* text = Scratch(elementText);
        if (text == nullptr) return -1;
        if (op == 0) {
            const uint32_t n = TextValue(value, text);
            if (HaltFlag != 0) return -1;
            SetStringElementChecked(number, element, text, n);
            return HaltFlag != 0 ? -1 : 0;
        }
        if (op == 1) {
            const char* current = GetStringElement(number, element);
            // Without a current text there is nothing to join to, so the assignment ends quietly
            // with the value unevaluated.
            if (current == nullptr) return 0;
            const size_t have = std::strlen(current);
            // An early test on the expression's own length, made before evaluating. With 4096-byte
            // buffers, a text of 4000 bytes and an expression of 96 already ends here unchanged.
            if (have + value.length >= kExprTextBytes) return 0;
            char* tail = Scratch(appendText);
            if (tail == nullptr) return -1;
            const uint32_t n = TextValue(value, tail);
            if (HaltFlag != 0) return -1;
            // A variable's text can be longer than its expression: a join
            // that would not fit changes nothing.
            if (have + n >= kExprTextBytes) return 0;
            // The join is built in scratch memory so that the store does not read from the element
            // it replaces. Copying n + 1 bytes brings the terminator along; at most 4095 bytes of
            // text pass the test above, so it still fits.
            std::memcpy(text, current, have);
            std::memcpy(text + have, tail, n + 1);
            SetStringElementChecked(number, element, text, have + n);
            return HaltFlag != 0 ? -1 : 0;
        }
        // Text knows only assignment and joining; any other operator is a fatal type error.
        return Fail(kErrorWrongVariableType);
    }
    default:
        return Fail(kErrorWrongVariableType);
    }
}
