/*
 * Runs one numeric function, chosen by which selector parameter the script gave, and stores the
 * answer in a variable element. Operands are held as unevaluated expressions until the selector is
 * known, because it decides whether they are read as doubles or as integers. Selectors are tested
 * in a fixed order and the first one given wins, so reordering the tables or the tests changes the
 * outcome when several are given. Without a selector nothing is stored.
 */
#include "script/commands/math_command.h"

#include <cmath>
#include <cstring>

#include "core/hash.h"
#include "script/arguments.h"
#include "script/expression.h"
#include "script/mersenne_twister.h"
#include "script/script_arith.h"
#include "script/script_task.h"
#include "script/task_runner.h"
#include "script/variables.h"

namespace {

// Double evaluator entries: 7 is float arithmetic, value type t reads with t + 5.
constexpr uint32_t kFloatArithmeticEntry = 7;
constexpr uint32_t kDoubleEntryOffset = 5;

// One raw operand: its expression and value type, or nothing (0).
struct Operand {
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    uint32_t type = 0;
};

// Yields an operand with a null start when the parameter is absent or its bytes do not lie within
// the running task's expression area; the readers below turn that into 0.
Operand RawOperand(int id) {
    Operand op;
    if (!ArgGiven(id)) return op;
    const uint8_t slot = ArgumentSlotById[id];
    // The offset and length are added in 64 bits for the check below, so a large pair cannot wrap
    // round and pass.
    const ScriptTask* task = CurrentTask;
    // The decoder vouches only for the start of a raw expression.
    if (task == nullptr ||
        static_cast<uint64_t>(ArgumentSlots.Offset[slot]) + ArgumentSlots.Length[slot] > task->Code.ExpressionBytes)
        return op;
    op.start = ArgumentSlots.RawExpression[slot];
    op.length = ArgumentSlots.Length[slot];
    op.type = ArgumentSlots.ValueType[slot];
    return op;
}

double AsDouble(const Operand& op, uint32_t entry) {
    return op.start != nullptr ? EvalDouble(entry, op.start, op.length) : 0.0;
}
// Value type 2 selects entry 7, which is the float arithmetic entry.
double Typed(const Operand& op) { return AsDouble(op, op.type + kDoubleEntryOffset); }
int64_t AsInteger(const Operand& op) { return op.start != nullptr ? EvalNumeric(op.type, op.start, op.length) : 0; }

using UnaryFunction = double (*)(double);

struct UnarySelector {
    int id;
    UnaryFunction function;
    bool floatArithmetic;  // sin and cos always evaluate x with float arithmetic
};

// The selectors in the order they are looked for.
constexpr UnarySelector kLeadingSelectors[] = {
    {4, [](double x) { return std::sin(x); }, true},   {7, [](double x) { return std::cos(x); }, true},
    {10, [](double x) { return std::tan(x); }, false}, {5, [](double x) { return std::asin(x); }, false},
    {8, [](double x) { return std::acos(x); }, false}, {6, [](double x) { return std::sinh(x); }, false},
    {9, [](double x) { return std::cosh(x); }, false}, {13, [](double x) { return std::tanh(x); }, false},
    {11, [](double x) { return std::atan(x); }, false},
};
constexpr UnarySelector kTrailingSelectors[] = {
    {16, [](double x) { return std::exp(x); }, false},
    {17, [](double x) { return std::log(x); }, false},
    {18, [](double x) { return std::log10(x); }, false},
};

}  // namespace

// Works in unsigned arithmetic, where wrapping is defined. For -3 to 3 the span is 7, so a draw of
// 10 leaves 3 and gives 0.
int64_t RandomInRange(int64_t lo, int64_t hi, uint32_t draw) {
    if (hi < lo) std::swap(lo, hi);
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    // INT64_MIN to INT64_MAX has 2^64 values, which wraps to 0; without this exit the modulo would
    // divide by zero.
    if (span == 0) return static_cast<int64_t>(static_cast<uint64_t>(lo) + draw);
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + draw % span);
}

int32_t RunMathCommand() {
    if (FetchCommandArguments(kCommandMath) != 0) return -1;
    const uint8_t resultSlot = ArgumentSlotById[0];
    // Without a result parameter the chosen function still runs, and a random draw is still
    // consumed; the store then receives variable UINT32_MAX and element -1.
    const uint32_t variable = resultSlot != 0 ? ArgumentSlots.Variable[resultSlot] : UINT32_MAX;
    const int64_t element = resultSlot != 0 ? ArgumentSlots.Element[resultSlot] : -1;
    const Operand x = RawOperand(1);
    const Operand y = RawOperand(2);
    const char* text = ArgText(3) != nullptr ? ArgText(3) : "";
    auto storeDouble = [&](double value) {
        StoreNumberElementFromFloat(variable, element, value);
        return 0;
    };
    auto storeInteger = [&](int64_t value) {
        StoreNumberElement(variable, element, value);
        return 0;
    };

    for (const UnarySelector& s : kLeadingSelectors)
        if (ArgGiven(s.id)) return storeDouble(s.function(s.floatArithmetic ? AsDouble(x, kFloatArithmeticEntry) : Typed(x)));
    if (ArgGiven(12)) {
        // Evaluated in its own statement because C++ leaves the order of call arguments open; this
        // fixes x before y. x is the numerator, so 1 and 0 give pi / 2.
        const double a = Typed(x);
        return storeDouble(std::atan2(a, Typed(y)));
    }
    if (ArgGiven(14)) return storeDouble(std::sqrt(Typed(x)));
    // Float operands (value types 2 and 4) take their absolute value as well.
    if (ArgGiven(15)) return storeDouble(std::fabs(Typed(x)));
    for (const UnarySelector& s : kTrailingSelectors)
        if (ArgGiven(s.id)) return storeDouble(s.function(Typed(x)));
    if (ArgGiven(19)) {
        const double base = Typed(x);
        return storeDouble(std::pow(base, Typed(y)));
    }
    if (ArgGiven(20)) {
        // Both bounds are evaluated, low first, before the draw is taken.
        const int64_t lo = AsInteger(x);
        const int64_t hi = AsInteger(y);
        return storeInteger(RandomInRange(lo, hi, NextRandom32()));
    }
    if (ArgGiven(21)) return storeInteger(static_cast<int64_t>(Crc32(text, std::strlen(text))));
    if (ArgGiven(22)) return storeInteger(EvalIntegerExpressionText(text));
    return 0;
}
